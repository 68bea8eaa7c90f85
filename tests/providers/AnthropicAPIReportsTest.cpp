#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "providers/anthropic/AnthropicAPIProvider.h"
#include "support/FixedClock.h"
#include "support/ScopedTimeZone.h"

namespace meterly {
namespace {

using test::utc;
namespace API = AnthropicAPIProvider;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::vector<Json> pages(std::initializer_list<const char*> texts) {
  std::vector<Json> out;
  for (const char* text : texts) out.push_back(Json::parse(text));
  return out;
}

// One usage page with one bucket holding the given results.
Json usagePage(const std::string& startingAt, const std::string& results) {
  return Json::parse(R"({"data":[{"starting_at":)" + startingAt + R"(,"results":[)" + results +
                     "]}]}");
}

TEST(AnthropicAPIReportsTest, UsageResultFieldsBecomeTallies) {
  struct Case {
    const char* name;
    std::string result;
    TokenTally expected;
  };
  const std::vector<Case> cases{
      {"all fields as the API sends them",
       R"({"uncached_input_tokens":1500,"output_tokens":500,"cache_read_input_tokens":200,
           "cache_creation":{"ephemeral_1h_input_tokens":1000,"ephemeral_5m_input_tokens":30},
           "model":"claude-sonnet-4-20250514","server_tool_use":{"web_search_requests":3}})",
       {1500, 500, 200, 1030, 0}},
      {"numbers as text", R"({"uncached_input_tokens":"1200","output_tokens":"7.5"})",
       {1200, 7, 0, 0, 0}},
      {"fractions dropped toward zero", R"({"uncached_input_tokens":10.9,"output_tokens":-3.7})",
       {10, -3, 0, 0, 0}},
      {"no cache_creation", R"({"cache_read_input_tokens":4})", {0, 0, 4, 0, 0}},
      {"only the 5-minute cache write",
       R"({"cache_creation":{"ephemeral_5m_input_tokens":7}})", {0, 0, 0, 7, 0}},
      {"cache_creation not an object", R"({"cache_creation":[1,2],"output_tokens":1})",
       {0, 1, 0, 0, 0}},
      {"text that is not a number, blanks, NaN and infinities count as 0",
       R"({"uncached_input_tokens":"12 ","output_tokens":"NaN","cache_read_input_tokens":"inf",
           "cache_creation":{"ephemeral_1h_input_tokens":"abc","ephemeral_5m_input_tokens":null}})",
       {0, 0, 0, 0, 0}},
      {"other types count as 0",
       R"({"uncached_input_tokens":[5],"output_tokens":{"n":5},"cache_read_input_tokens":null})",
       {0, 0, 0, 0, 0}},
      {"huge values saturate", R"({"uncached_input_tokens":1e300,"output_tokens":"-1e300",
           "cache_creation":{"ephemeral_1h_input_tokens":9e18,"ephemeral_5m_input_tokens":9e18}})",
       {kMax, std::numeric_limits<std::int64_t>::min(), 0, kMax, 0}},
  };
  for (const Case& c : cases) {
    const auto [month, today] =
        API::usageTallies({usagePage(R"("2025-03-14T00:00:00Z")", c.result)}, utc(2025, 3, 14));
    EXPECT_EQ(month, c.expected) << c.name;
    EXPECT_EQ(today, c.expected) << c.name;
  }
}

TEST(AnthropicAPIReportsTest, TodayCountsBucketsFromTheUTCMidnightOn) {
  const Date todayStart = utc(2025, 3, 14);
  struct Case {
    const char* name;
    std::string startingAt;
    bool today;
  };
  const std::vector<Case> cases{
      {"today's midnight", R"("2025-03-14T00:00:00Z")", true},
      {"yesterday", R"("2025-03-13T00:00:00Z")", false},
      {"a second before midnight", R"("2025-03-13T23:59:59Z")", false},
      {"midnight written in another zone", R"("2025-03-14T08:00:00+08:00")", true},
      {"fractional seconds", R"("2025-03-14T00:00:00.000Z")", true},
      {"unparsable", R"("yesterday")", false},
      {"a date without time", R"("2025-03-14")", false},
      {"epoch seconds are no ISO text", "1741910400", false},
      {"missing start", "null", false},
  };
  for (const Case& c : cases) {
    const auto [month, today] =
        API::usageTallies({usagePage(c.startingAt, R"({"output_tokens":5})")}, todayStart);
    EXPECT_EQ(month.output, 5) << c.name;
    EXPECT_EQ(today.output, c.today ? 5 : 0) << c.name;
  }
}

TEST(AnthropicAPIReportsTest, BrokenPagesAndBucketsAddNothingButLoseNothingElse) {
  const auto usage = pages({
      R"({"data":[{"starting_at":"2025-03-14T00:00:00Z","results":[{"output_tokens":1}]}]})",
      R"({"data":"not an array"})",
      R"({"has_more":false})",
      R"({"data":[null, 7, "x", {"starting_at":"2025-03-13T00:00:00Z","results":"none"},
                  {"starting_at":"2025-03-13T00:00:00Z"},
                  {"starting_at":"2025-03-13T00:00:00Z","results":[null,{"output_tokens":2},3]}]})",
      R"([1,2,3])",
      R"("text")",
  });
  const auto [month, today] = API::usageTallies(usage, utc(2025, 3, 14));
  EXPECT_EQ(month.output, 3);
  EXPECT_EQ(today.output, 1);
  EXPECT_EQ(month.requests, 0);
  EXPECT_EQ(API::usageEvents(usage).size(), 2u);

  const auto cost = pages({
      R"({"data":[{"starting_at":"2025-03-14T00:00:00Z","results":[{"amount":"100"}]}]})",
      R"({"data":[{"results":[null,{"amount":"nan"},{"amount":"250"},{"amount":{}}]}, 5]})",
      R"(null)",
  });
  EXPECT_DOUBLE_EQ(API::sumCosts(cost), 3.5);
}

TEST(AnthropicAPIReportsTest, NoPagesGiveNothing) {
  const auto [month, today] = API::usageTallies({}, utc(2025, 3, 14));
  EXPECT_EQ(month, TokenTally{});
  EXPECT_EQ(today, TokenTally{});
  EXPECT_EQ(API::sumCosts({}), 0);
  EXPECT_TRUE(API::usageEvents({}).empty());
  EXPECT_TRUE(API::dailyCostsUTC({}).empty());

  const Date now = utc(2025, 3, 14, 12);
  const TokenDetailReport report = API::buildTokenDetail({}, {}, 0, now);
  EXPECT_FALSE(report.hasData);
  EXPECT_EQ(report.vendor, Vendor::claude);
  EXPECT_EQ(report.sourceKind, ProviderKind::anthropicAPI);
  EXPECT_EQ(report.sourceLabel, "Anthropic API 账单");
  EXPECT_EQ(report.generatedAt, now);
  EXPECT_FALSE(report.note);
}

TEST(AnthropicAPIReportsTest, CostsAreCentsSummedOverEveryBucketWhateverItsDate) {
  struct Case {
    const char* name;
    std::string amount;
    double dollars;
  };
  const std::vector<Case> cases{
      {"text", R"("12345")", 123.45},
      {"number", "50", 0.5},
      {"fraction of a cent as text", R"("123.78912")", 1.2378912},
      {"negative credit", "-200", -2},
      {"text with blanks", R"(" 5")", 0},
      {"NaN text", R"("NaN")", 0},
      {"boolean", "true", 0.01},
      {"missing", "null", 0},
  };
  for (const Case& c : cases) {
    const Json page = Json::parse(
        R"({"data":[{"starting_at":"garbage","results":[{"currency":"USD","amount":)" + c.amount +
        "}]}]}");
    EXPECT_DOUBLE_EQ(API::sumCosts({page}), c.dollars) << c.name;
  }
  // Sums stay finite however large the amounts.
  const auto huge = pages({R"({"data":[{"results":[{"amount":1e308},{"amount":1e308}]}]})"});
  EXPECT_TRUE(std::isfinite(API::sumCosts(huge)));
  EXPECT_GT(API::sumCosts(huge), 1e300);
}

TEST(AnthropicAPIReportsTest, DailyCostsAreKeyedByUTCDayAndAddUp) {
  const auto cost = pages({
      R"({"data":[
          {"starting_at":"2025-03-13T00:00:00Z","results":[{"amount":"100"},{"amount":"50"}]},
          {"starting_at":"2025-03-13T12:00:00Z","results":[{"amount":"25"}]},
          {"starting_at":"2025-03-14T07:30:00+08:00","results":[{"amount":"10"}]},
          {"starting_at":"2025-03-14T00:00:00Z","results":[]},
          {"starting_at":"not a date","results":[{"amount":"999"}]}]})",
      R"({"data":[{"starting_at":"2025-03-14T00:00:00Z","results":[{"amount":"1"}]}]})",
  });
  const auto daily = API::dailyCostsUTC(cost);
  ASSERT_EQ(daily.size(), 2u);
  EXPECT_DOUBLE_EQ(daily.at("2025-03-13"), 1.85);  // includes 07:30+08:00, i.e. 23:30 UTC
  EXPECT_DOUBLE_EQ(daily.at("2025-03-14"), 0.01);
  // The undated bucket still counts for the month.
  EXPECT_DOUBLE_EQ(API::sumCosts(cost), 11.85);
}

TEST(AnthropicAPIReportsTest, EventsComeFromDatedResultsWithTokensInOrder) {
  const auto usage = pages({
      R"({"data":[
          {"starting_at":"2025-03-13T00:00:00Z","results":[
             {"uncached_input_tokens":10,"model":"  claude-opus-4-1 \n"},
             {"uncached_input_tokens":0,"output_tokens":0,"model":"idle"},
             {"output_tokens":3,"model":"   "},
             {"cache_creation":{"ephemeral_5m_input_tokens":2},"model":42}]},
          {"starting_at":"someday","results":[{"output_tokens":100,"model":"lost"}]}]})",
      R"({"data":[{"starting_at":"2025-03-14T00:00:00Z","results":[
             {"cache_read_input_tokens":4,"model":"\u3000claude-haiku\u00a0"},
             {"output_tokens":1}]}]})",
  });
  const auto events = API::usageEvents(usage);
  ASSERT_EQ(events.size(), 5u);
  const std::vector<std::optional<std::string>> models{"claude-opus-4-1", std::nullopt, "42",
                                                       "claude-haiku", std::nullopt};
  const std::vector<Date> dates{utc(2025, 3, 13), utc(2025, 3, 13), utc(2025, 3, 13),
                                utc(2025, 3, 14), utc(2025, 3, 14)};
  const std::vector<TokenTally> tallies{
      {10, 0, 0, 0, 0}, {0, 3, 0, 0, 0}, {0, 0, 0, 2, 0}, {0, 0, 4, 0, 0}, {0, 1, 0, 0, 0}};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].model(), models[i]) << i;
    EXPECT_EQ(events[i].date(), dates[i]) << i;
    EXPECT_EQ(events[i].tally(), tallies[i]) << i;
    EXPECT_FALSE(events[i].key()) << i;
  }
}

TEST(AnthropicAPIReportsTest, TokenDetailCountsUTCDaysAtTheBilledCosts) {
  // Five hours behind UTC: a local calendar would move every bucket to the day before.
  test::ScopedTimeZone zone("EST5");
  const Date now = utc(2025, 3, 14, 2);  // 21:00 on the 13th locally
  const auto usage = pages({
      R"({"data":[{"starting_at":"2025-03-13T00:00:00Z","results":[
          {"uncached_input_tokens":1000,"model":"claude-sonnet-4-20250514"}]},
        {"starting_at":"2025-03-14T00:00:00Z","results":[
          {"output_tokens":500,"model":"claude-sonnet-4-20250514"}]}]})",
  });
  const auto cost = pages({
      R"({"data":[{"starting_at":"2025-03-13T00:00:00Z","results":[{"amount":"250"}]},
        {"starting_at":"2025-03-14T00:00:00Z","results":[{"amount":"100"}]}]})",
  });

  const TokenDetailReport report = API::buildTokenDetail(usage, cost, 3.5, now);

  EXPECT_TRUE(report.hasData);
  // Daily buckets only: today is one whole UTC day, billed at its actual cost.
  EXPECT_TRUE(report.day.isHourlyUnsupported);
  ASSERT_EQ(report.day.buckets.size(), 1u);
  EXPECT_EQ(report.day.buckets[0].startDate, utc(2025, 3, 14));
  EXPECT_EQ(report.day.totalTally, (TokenTally{0, 500, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(report.day.buckets[0].estimatedCostUSD, 1.0);

  ASSERT_EQ(report.week.buckets.size(), 7u);
  EXPECT_EQ(report.week.buckets[5].id, "2025-03-13");
  EXPECT_EQ(report.week.buckets[5].tally, (TokenTally{1000, 0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(report.week.buckets[5].estimatedCostUSD, 2.5);
  EXPECT_EQ(report.week.buckets[6].id, "2025-03-14");

  ASSERT_EQ(report.month.buckets.size(), 30u);
  EXPECT_EQ(report.month.totalTally, (TokenTally{1000, 500, 0, 0, 0}));
  EXPECT_EQ(report.month.actualCostUSD, 3.5);
}

// A billed cost no account could run up is no figure: its day keeps the estimate and the month
// counts the billed days that are figures, instead of showing hundreds of digits on the token
// detail page.
TEST(AnthropicAPIReportsTest, CostsNoOneCouldMeanAreNoBilledFigures) {
  test::ScopedTimeZone zone("UTC0");
  const Date now = utc(2025, 3, 14, 2);
  const auto usage = pages({
      R"({"data":[{"starting_at":"2025-03-13T00:00:00Z","results":[
          {"uncached_input_tokens":1000,"model":"claude-sonnet-4-20250514"}]},
        {"starting_at":"2025-03-14T00:00:00Z","results":[
          {"output_tokens":500,"model":"claude-sonnet-4-20250514"}]}]})",
  });
  const auto cost = pages({
      R"({"data":[{"starting_at":"2025-03-13T00:00:00Z","results":[{"amount":"1.79e308"}]},
        {"starting_at":"2025-03-14T00:00:00Z","results":[{"amount":"100"}]}]})",
  });
  const auto daily = API::dailyCostsUTC(cost);
  EXPECT_EQ(daily, (TokenUsageAnalytics::DailyCosts{{"2025-03-14", 1.0}}));

  const TokenDetailReport report = API::buildTokenDetail(usage, cost, API::sumCosts(cost), now);
  ASSERT_EQ(report.week.buckets.size(), 7u);
  EXPECT_LT(report.week.buckets[5].estimatedCostUSD, 1);  // the estimate of 1000 input tokens
  EXPECT_DOUBLE_EQ(report.week.buckets[6].estimatedCostUSD, 1.0);
  EXPECT_EQ(report.month.actualCostUSD, 1.0);
}

}  // namespace
}  // namespace meterly
