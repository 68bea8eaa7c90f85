/*
 * Checks TokenUsageAnalytics in three areas. First, how a model ID and vendor map to a price row,
 * display name and fallback flag, and how a tally is costed. Second, how USD and CNY amounts are
 * written, including under a locale with a decimal comma. Third, the day, week and month reports
 * built from usage events. PeriodReportTest fixes the time zone for every test so bucket bounds
 * and labels do not depend on the machine. The last test uses a zone with a clock change to show
 * that hourly buckets follow wall-clock hours.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/logs/TokenUsageAnalytics.h"
#include "support/ScopedNumericLocale.h"
#include "support/ScopedTimeZone.h"

namespace meterly {
namespace {

namespace A = TokenUsageAnalytics;

TEST(ModelPricingTest, TableRowsNamesAndFallbacks) {
  struct Case {
    std::optional<std::string> model;
    Vendor vendor;
    const char* name;
    double input, output, cacheRead, cacheWrite;
    bool fallback;
  };
  // An absent model and an unknown Claude name take the Sonnet row and are flagged as fallbacks.
  // An unknown name of another vendor takes that vendor's default prices and keeps its raw name.
  // Vendor prefixes, date suffixes and surrounding spaces are dropped before lookup, and a
  // trailing qualifier such as "-high" still finds the base row.
  const Case cases[] = {
      {"<synthetic>", Vendor::claude, "Synthetic", 0, 0, 0, 0, false},
      {std::nullopt, Vendor::claude, "未标注模型", 3, 15, 0.3, 3.75, true},
      {"my-local-model", Vendor::antigravity, "my-local-model", 1.25, 10, 0.125, 0, true},
      {"claude-3-7-sonnet-20250219", Vendor::claude, "Claude Sonnet 3.7", 3, 15, 0.3, 3.75, false},
      {"claude-haiku-4-5", Vendor::claude, "Claude Haiku 4.5", 1, 5, 0.1, 1.25, false},
      {"claude-opus-4-1", Vendor::claude, "Claude Opus 4.1", 15, 75, 1.5, 18.75, false},
      {" anthropic/claude-opus-4-5-20251101 ", Vendor::claude, "Claude Opus 4.5", 5, 25, 0.5, 6.25, false},
      {"claude-opus-4-5-5", Vendor::claude, "Claude Opus 4.5.5", 4, 20, 0.2, 5, false},
      {"claude-instant", Vendor::claude, "Claude instant", 3, 15, 0.3, 3.75, true},
      {"o3-2025-04-16", Vendor::gpt, "o3", 2, 8, 0.5, 0, false},
      {"o3-mini-high", Vendor::gpt, "o3-mini", 1.1, 4.4, 0.55, 0, false},
      {"o1-preview", Vendor::gpt, "o1", 15, 60, 7.5, 0, false},
      {"codex-mini-latest", Vendor::gpt, "codex-mini-latest", 1.5, 6, 0.375, 0, false},
      {"gpt-5.4-nano", Vendor::gpt, "GPT-5.4 Nano", 0.2, 1.25, 0.02, 0, false},
      {"gpt-5.4-mini", Vendor::gpt, "GPT-5.4 Mini", 0.75, 4.5, 0.075, 0, false},
      {"gpt-5-pro", Vendor::gpt, "GPT-5 Pro", 15, 120, 1.5, 0, false},
      {"gpt-5-codex", Vendor::gpt, "GPT-5 Codex", 1.25, 10, 0.125, 0, false},
      {"gpt-4o-mini-2024-07-18", Vendor::gpt, "GPT-4o Mini", 0.15, 0.6, 0.075, 0, false},
      {"gemini-2.5-flash-lite", Vendor::antigravity, "Gemini 2.5 Flash Lite", 0.1, 0.4, 0.01, 0, false},
      {"gemini-2.5-pro", Vendor::antigravity, "Gemini 2.5 Pro", 1.25, 10, 0.125, 0, false},
  };
  for (const auto& c : cases) {
    const auto p = A::pricing(c.model, c.vendor);
    const std::string label = c.model.value_or("(none)");
    EXPECT_EQ(p, (ModelPricing{c.name, c.input, c.output, c.cacheRead, c.cacheWrite, c.fallback})) << label;
  }
  // A prefix with nothing after it is kept as written, and a blank ID becomes "unknown".
  EXPECT_EQ(A::canonicalModelID("openai/"), "openai/");
  EXPECT_EQ(A::canonicalModelID("  \n"), "unknown");
  EXPECT_EQ(A::modelKey("Claude-Sonnet-4-5-20250929"), "claude-sonnet-4-5");
  EXPECT_EQ(A::stripDateSuffix("gpt-5"), "gpt-5");
  // Prices are per million tokens: 2,000,000 × 1.25 + 1,000,000 × 10 gives 2.5 + 10 = 12.5. The
  // negative cache count adds nothing, and requests cost nothing.
  EXPECT_DOUBLE_EQ(A::cost(TokenTally{2000000, 1000000, -5, 0, 9}, A::pricing("gpt-5", Vendor::gpt)), 12.5);
}

TEST(ModelPricingTest, MoneyTexts) {
  // Negative amounts show as zero, and anything under half a cent shows as "<$0.01". Two decimals
  // are used below 100, one below 1000, and none from 1000 up. 999.96 rounds into the one-decimal
  // form as "$1000.0".
  const std::pair<double, const char*> usd[] = {{0, "$0.00"},      {-3, "$0.00"},     {0.004, "<$0.01"},
                                                {0.005, "$0.01"},  {99.994, "$99.99"}, {100, "$100.0"},
                                                {999.96, "$1000.0"}, {1000, "$1000"}};
  for (const auto& [v, text] : usd) EXPECT_EQ(A::formatUSD(v), text) << v;
  // Amounts are converted at the given rate, so 0.01 × 7.25 = 0.0725 shows as "¥0.07" and 20 ×
  // 7.25 as "¥145.0".
  const std::pair<double, const char*> cny[] = {{0, "¥0"}, {0.006, "<¥0.1"}, {0.01, "¥0.07"}, {20, "¥145.0"}, {200, "¥1450"}};
  for (const auto& [v, text] : cny) EXPECT_EQ(A::formatCNY(v, 7.25), text) << v;

  // The app runs in the user's locale; one with a decimal comma changes nothing.
  test::ScopedNumericLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be made here";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.2f", 12.34);
  // This proves the decimal-comma locale changes the C library's formatting, so the equalities
  // below show the money texts are not affected by it.
  ASSERT_STREQ(probe, "12,34");  // the locale is in effect
  for (const auto& [v, text] : usd) EXPECT_EQ(A::formatUSD(v), text) << v;
  for (const auto& [v, text] : cny) EXPECT_EQ(A::formatCNY(v, 7.25), text) << v;
  EXPECT_EQ(A::formatUSD(12.34), "$12.34");
}

class PeriodReportTest : public ::testing::Test {
 protected:
  test::ScopedTimeZone zone{"Asia/Shanghai"};
  // Events carry only input tokens. A null `model` gives an event with no model, and `requests`
  // defaults to one.
  static UsageEvent event(double t, std::int64_t input, const char* model = "claude-sonnet-4-5",
                          std::optional<std::string> key = std::nullopt, std::int64_t requests = 1) {
    return UsageEvent(Date(t), TokenTally{input, 0, 0, 0, requests}, key,
                      model ? std::optional<SharedName>(model) : std::nullopt);
  }
  // 2026-01-05 13:45 in Shanghai.
  static constexpr double kNow = 1767591900;
  // kNow − kToday = 49500 s, which is 13.75 hours.
  static constexpr double kToday = 1767542400;  // 2026-01-05 00:00 in Shanghai
};

// With no events every bucket still exists and is labelled: 24 hours, 7 days and 30 days.
TEST_F(PeriodReportTest, EmptyReportsHaveTheirBuckets) {
  const auto r = A::makeDetailReport({}, Vendor::claude, ProviderKind::claude, "Claude Code 日志", Date(kNow));
  EXPECT_FALSE(r.hasData);
  EXPECT_EQ(r.day.buckets.size(), 24u);
  EXPECT_EQ(r.week.totalBucketCount, 7);
  EXPECT_EQ(r.month.totalBucketCount, 30);
  EXPECT_EQ(r.day.buckets[0].label, "0时");
  EXPECT_EQ(r.day.buckets[23].fullLabel, "今日 23:00-00:00");
  EXPECT_EQ(r.week.buckets[6].label, "今天");
  EXPECT_EQ(r.week.buckets[6].fullLabel, "今天（1月5日 (周一)）");
  EXPECT_EQ(r.week.buckets[5].label, "1/4");
  EXPECT_EQ(r.week.buckets[5].id, "2026-01-04");
  // The chart finds today's bar and the hours' bars by these, not by their labels.
  for (const TokenPeriodReport* period : {&r.week, &r.month}) {
    for (std::size_t i = 0; i < period->buckets.size(); ++i) {
      // Only the last bucket of the week and the month is today, and only hourly buckets have a
      // clock hour.
      EXPECT_EQ(period->buckets[i].isToday, i + 1 == period->buckets.size()) << i;
      EXPECT_FALSE(period->buckets[i].clockHour) << i;
    }
  }
  // Each hourly bucket's clock hour equals its index.
  for (std::size_t h = 0; h < r.day.buckets.size(); ++h) {
    EXPECT_EQ(r.day.buckets[h].clockHour, static_cast<int>(h));
    EXPECT_FALSE(r.day.buckets[h].isToday);
  }
  // With nothing counted there is no peak and no active bucket.
  EXPECT_FALSE(r.week.peakTokensBucketIndex);
  EXPECT_EQ(r.week.activeBucketCount, 0);
}

TEST_F(PeriodReportTest, BucketsModelsPeaksAndDeduplication) {
  const double weekStart = kToday - 6 * 86400;
  // Of the two "k1" events only the first is counted. The "z" event with no tokens and no requests
  // is dropped, yet it still uses up its key, so the later "z" event is suppressed as well.
  const std::vector<UsageEvent> events{
      event(kToday + 13 * 3600 + 2700, 100, "claude-sonnet-4-5", "k1"),
      event(kToday + 13 * 3600 + 2800, 999, "claude-sonnet-4-5", "k1"),       // repeated key
      event(kToday + 3600, 0, "claude-opus-4-5", "z", 0),                      // dropped, keeps "z"
      event(kToday + 3700, 50, "claude-opus-4-5", "z"),                        // suppressed by "z"
      event(kToday + 2 * 3600, 100, "claude-sonnet-4-5-20250929"),
      event(kToday + 3 * 3600, 0, "claude-haiku-4-5"),                         // requests only
      event(weekStart, 7, nullptr),                                           // first instant counts
      event(weekStart - 1, 1000),                                             // before the week
      event(kToday - 31 * 86400, 5000),                                       // in no report
  };
  const auto r = A::makeDetailReport(events, Vendor::claude, ProviderKind::claude, "Claude Code 日志", Date(kNow));
  EXPECT_TRUE(r.hasData);
  EXPECT_EQ(r.day.buckets[13].tally.input, 100);
  EXPECT_EQ(r.day.buckets[13].fullLabel, "今日 13:00-14:00");
  // The day holds 100 (k1) + 100 (dated Sonnet) input, and three requests including the token-free
  // Haiku one.
  EXPECT_EQ(r.day.totalTally, (TokenTally{200, 0, 0, 0, 3}));
  // The week adds the unmodelled 7 at its first instant, and the month adds the 1000 from just
  // before the week. The event 31 days back is in no report.
  EXPECT_EQ(r.week.totalTally.input, 207);
  EXPECT_EQ(r.month.totalTally.input, 1207);
  // The dated Sonnet ID merges with the plain one, so Sonnet holds all the day's tokens and Haiku
  // is listed with none.
  ASSERT_EQ(r.day.models.size(), 2u);
  EXPECT_EQ(r.day.models[0].id, "claude-sonnet-4-5");
  EXPECT_EQ(r.day.models[0].rawModel, "claude-sonnet-4-5");
  EXPECT_EQ(r.day.models[0].displayName, "Claude Sonnet 4.5");
  EXPECT_DOUBLE_EQ(r.day.models[0].tokenShare, 1.0);
  // A bucket with requests but no tokens draws no segments but still names its top model.
  const auto& haikuBucket = r.day.buckets[3];
  EXPECT_EQ(haikuBucket.tally.requests, 1);
  EXPECT_TRUE(haikuBucket.segments.empty());
  EXPECT_EQ(haikuBucket.topModelName, "Claude Haiku 4.5");
  EXPECT_EQ(r.day.activeBucketCount, 3);
  // Hours 2 and 13 both hold 100, and hours 2, 3 and 13 are active.
  EXPECT_EQ(r.day.peakTokensBucketIndex, 2) << "the earlier of equal peaks";
  // In this case the order follows token totals: 200, then 7, then 0.
  ASSERT_EQ(r.week.models.size(), 3u);
  EXPECT_EQ(r.week.models[1].rawModel, "未标注模型");
  EXPECT_EQ(r.week.models[2].id, "claude-haiku-4-5");
}

TEST_F(PeriodReportTest, BilledDailyCostsReplaceEstimates) {
  const std::vector<UsageEvent> events{event(kToday + 3600, 1000000, "claude-sonnet-4-5")};
  // Daily bills are keyed by day ID. Both days fall inside the week, and neither is today.
  const A::DailyCosts costs{{"2026-01-04", 2.0}, {"2026-01-01", 1.5}};
  const auto r = A::makeDetailReport(events, Vendor::claude, ProviderKind::anthropicAPI, "Anthropic API 账单", Date(kNow),
                                     Calendar::utc(), costs, 9.0);
  // For this provider the day view is a single today bucket, and it stays so even with no bills,
  // as the last check shows.
  EXPECT_TRUE(r.day.isHourlyUnsupported);
  ASSERT_EQ(r.day.buckets.size(), 1u);
  EXPECT_EQ(r.day.buckets[0].label, "今天");
  EXPECT_EQ(r.day.buckets[0].fullLabel, "今日（1/5）");
  EXPECT_TRUE(r.day.buckets[0].isToday);
  EXPECT_FALSE(r.day.buckets[0].clockHour);
  EXPECT_FALSE(r.week.isHourlyUnsupported);
  // 2.0 + 1.5 from the billed days.
  EXPECT_EQ(r.week.actualCostUSD, 3.5);
  // The estimate is 1,000,000 input tokens at the Sonnet input price of 3.
  EXPECT_DOUBLE_EQ(r.week.estimatedCostUSD, 3.0);
  // The month's billed total is the 9.0 passed in, not the sum of the daily bills.
  EXPECT_EQ(r.month.actualCostUSD, 9.0);
  // Today has no bill, so the day has no actual cost.
  EXPECT_EQ(r.day.actualCostUSD, std::nullopt);
  EXPECT_TRUE(A::makeDetailReport({}, Vendor::claude, ProviderKind::anthropicAPI, "x", Date(kNow), Calendar::utc(),
                                  A::DailyCosts{})
                  .day.isHourlyUnsupported);
}

TEST(HourlyReportTest, FollowsClockHoursOnADayWithAClockChange) {
  const test::ScopedTimeZone zone("America/New_York");
  const Date now(1741539600);  // 2025-03-09 13:00 EDT; clocks jumped from 02:00 to 03:00
  const Date at1030(1741530600);  // 10:30 EDT
  const UsageEvent e(at1030, TokenTally{5, 0, 0, 0, 1});
  const auto r = A::buildPeriodReport({e}, TokenPeriod::day, Vendor::gpt, now, Calendar::current(), std::nullopt,
                                      std::nullopt, false);
  // The day has 24 buckets even though an hour is skipped, and each index stays the clock hour.
  ASSERT_EQ(r.buckets.size(), 24u);
  // The event at 10:30 falls in bucket 10, which starts 1800 s earlier at 10:00.
  EXPECT_EQ(r.buckets[10].tally.input, 5);
  EXPECT_EQ(r.buckets[10].startDate, Date(1741530600 - 1800));
  // Because 02:00 is skipped, the 03:00 bucket starts only two elapsed hours after midnight.
  EXPECT_EQ(r.buckets[3].startDate, Date(1741503600));  // 03:00 EDT
}

}  // namespace
}  // namespace meterly
