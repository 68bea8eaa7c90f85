/*
 * Checks the pure rules behind the token detail view, from default period choice and source
 * switcher through tile texts, chart scale, bar geometry, hover state, readouts, axis labels and
 * model ordering to empty states. Most tests fill a table of cases and loop over it, streaming a
 * case name or value into each expectation so a failure names its row. Reports come from
 * TokenUsageAnalytics::makeDetailReport at the fixed clock kNow in UTC, so bucket dates and labels
 * such as 3/8 or 2/13 stay the same from run to run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TokenReportFixtures.h"
#include "app/views/tokens/TokenDetailRules.h"

namespace meterly::test {
namespace {

using namespace TokenRules;

// Fixed clock for every report. With Calendar::utc() it pins the windows: the week's first column
// is 3/8, the month's is 2/13, and a bill dated 2026-02-22 falls inside the month but outside the
// week.
const Date kNow = utc("2026-03-14T12:00:00Z");

// Builds a GPT report from Codex logs with the default cost arguments. The billing cases pass
// DailyCosts and std::nullopt explicitly instead.
TokenDetailReport reportOf(const std::vector<UsageEvent>& events) {
  return TokenUsageAnalytics::makeDetailReport(events, Vendor::gpt, ProviderKind::codex, "Codex CLI 日志",
                                               kNow, Calendar::utc());
}

// Raw names match exactly, so "Cost" is rejected. Tokens is the first case.
TEST(TokenRulesTest, MetricNamesItsCases) {
  EXPECT_EQ(rawValue(TokenChartMetric::tokens), "tokens");
  EXPECT_EQ(rawValue(TokenChartMetric::cost), "cost");
  EXPECT_EQ(fromRawValue<TokenChartMetric>("cost"), TokenChartMetric::cost);
  EXPECT_EQ(fromRawValue<TokenChartMetric>("Cost"), std::nullopt);
  EXPECT_EQ(allCases<TokenChartMetric>().front(), TokenChartMetric::tokens);
}

// The second event argument reads as hours before kNow: 1 falls in the day, 50 in the week but not
// the day, and 20 * 24 in the month only.
TEST(TokenRulesTest, DefaultPeriod) {
  struct Case {
    const char* name;
    std::vector<UsageEvent> events;
    bool admin;
    TokenPeriod expected;
  };
  // A day with requests but zero tokens still counts as used. An empty log report falls back to
  // week, while an empty billing report falls back to month and moves to week only when the week
  // has usage.
  const Case cases[] = {
      {"requests without tokens today", {event(kNow, 1, "gpt-5", TokenTally{0, 0, 0, 0, 3})}, false, TokenPeriod::day},
      {"empty day, used week", {event(kNow, 50, "gpt-5", TokenTally{10, 0, 0, 0, 0})}, false, TokenPeriod::week},
      {"only the month", {event(kNow, 20 * 24, "gpt-5", TokenTally{10, 0, 0, 0, 0})}, false, TokenPeriod::month},
      {"empty throughout", {}, false, TokenPeriod::week},
      {"billing, empty week and month", {}, true, TokenPeriod::month},
      {"billing, empty week", {event(kNow, 20 * 24, "claude-sonnet-4-5", TokenTally{10, 0, 0, 0, 1})}, true, TokenPeriod::month},
      {"billing, used week", {event(kNow, 1, "claude-sonnet-4-5", TokenTally{10, 0, 0, 0, 1})}, true, TokenPeriod::week},
  };
  for (const Case& c : cases) {
    // Billing cases use the Anthropic API source with no daily costs, so any cost shown comes from
    // the events alone.
    const TokenDetailReport report =
        c.admin ? TokenUsageAnalytics::makeDetailReport(c.events, Vendor::claude, ProviderKind::anthropicAPI,
                                                        "Anthropic API 账单", kNow, Calendar::utc(),
                                                        TokenUsageAnalytics::DailyCosts{}, std::nullopt)
                : reportOf(c.events);
    EXPECT_EQ(smartDefaultPeriod(report), c.expected) << c.name;
  }
}

TEST(TokenRulesTest, SwitcherSources) {
  // Builds a one-entry snapshot map, so each case sets the state of a single provider and leaves
  // the other absent.
  const auto snapshot = [](ProviderKind kind, SnapshotState state) {
    ProviderSnapshot s;
    s.kind = kind;
    s.state = state;
    return std::map<ProviderKind, ProviderSnapshot>{{kind, s}};
  };
  const std::vector<ProviderKind> both{ProviderKind::claude, ProviderKind::anthropicAPI};
  struct Case {
    const char* name;
    Vendor vendor;
    std::set<std::string> disabled;
    std::map<ProviderKind, ProviderSnapshot> snapshots;
    std::vector<ProviderKind> expected;
  };
  // Only the claude vendor offers a switcher. It is shown when the API snapshot is missing, failed
  // or ok, and hidden when the API is not configured or either kind is disabled by its raw name.
  // The claude login state does not hide it.
  const Case cases[] = {
      {"gpt", Vendor::gpt, {}, {}, {}},
      {"antigravity", Vendor::antigravity, {}, {}, {}},
      {"claude, no API snapshot", Vendor::claude, {}, {}, both},
      {"claude, API failed", Vendor::claude, {}, snapshot(ProviderKind::anthropicAPI, SnapshotState::error), both},
      {"claude, API ok", Vendor::claude, {}, snapshot(ProviderKind::anthropicAPI, SnapshotState::ok), both},
      {"claude, API not configured", Vendor::claude, {}, snapshot(ProviderKind::anthropicAPI, SnapshotState::notConfigured), {}},
      {"claude, API off", Vendor::claude, {"anthropicAPI"}, {}, {}},
      {"claude off, API on", Vendor::claude, {"claude"}, {}, {}},
      {"claude not logged in", Vendor::claude, {}, snapshot(ProviderKind::claude, SnapshotState::notConfigured), both},
  };
  for (const Case& c : cases) EXPECT_EQ(switcherSources(c.vendor, c.disabled, c.snapshots), c.expected) << c.name;
}

TEST(TokenRulesTest, Footnote) {
  TokenPeriodReport estimated;
  TokenPeriodReport billed;
  // Setting actualCostUSD is what turns on the billed footnote; the estimated report leaves it
  // unset.
  billed.actualCostUSD = 12;
  EXPECT_EQ(footnote(billed),
            "总费用取自 Anthropic Admin API 官方账单（汇率参考 1 USD ≈ 7.25 CNY），各模型分项按公开单价估算。");
  EXPECT_EQ(footnote(estimated),
            "费用按各模型官方公开 API 单价折算（已计入缓存读/写折扣，参考汇率 1 USD ≈ 7.25 CNY）。"
            "订阅套餐不会额外扣费，仅供衡量使用价值。");
  // A bill for a day three weeks ago only: the week is estimated, the month billed.
  const TokenDetailReport admin = TokenUsageAnalytics::makeDetailReport(
      {}, Vendor::claude, ProviderKind::anthropicAPI, "Anthropic API 账单", kNow, Calendar::utc(),
      TokenUsageAnalytics::DailyCosts{{"2026-02-22", 1.0}}, std::nullopt);
  // The week holds no billed day, so it gets the estimated text even though the report as a whole
  // has a bill.
  EXPECT_EQ(footnote(admin.week), footnote(estimated));
  EXPECT_EQ(footnote(admin.month), footnote(billed));
}

TEST(TokenRulesTest, PeriodTexts) {
  // Rows are indexed by casting the period, so allCases must yield day, week, month as 0, 1, 2 in
  // that order.
  const std::vector<std::vector<std::string>> expected{
      {"日", "今日 · 分时统计", "时段"}, {"周", "近 7 天 · 按日统计", "天"}, {"月", "近 30 天 · 按日统计", "天"}};
  for (TokenPeriod period : allCases<TokenPeriod>()) {
    const auto& row = expected.at(static_cast<std::size_t>(period));
    EXPECT_EQ(periodLabel(period), row[0]);
    EXPECT_EQ(periodSubtitle(period), row[1]);
    EXPECT_EQ(activeUnit(period), row[2]);
  }
}

TEST(TokenRulesTest, TokenTileSubtitle) {
  struct Case {
    TokenPeriod period;
    TokenTally total;
    int active;
    const char* expected;
  };
  // Week and month show tokens per active unit plus requests: 10000 / 4 = 2500 gives 2.5K, and
  // 20001 / 3 = 6667 gives 6.7K. The day tile and zero active units show requests alone. With no
  // requests, the active count is shown with the unit from activeUnit. With nothing at all, the
  // tile reads 暂无记录.
  const Case cases[] = {
      {TokenPeriod::week, {}, 0, "暂无记录"},
      {TokenPeriod::week, {10000, 0, 0, 0, 12}, 4, "日均 2.5K · 12 次"},
      {TokenPeriod::day, {10000, 0, 0, 0, 12}, 4, "12 次请求"},
      {TokenPeriod::month, {20001, 0, 0, 0, 5}, 3, "日均 6.7K · 5 次"},  // 6,667 cut toward zero
      {TokenPeriod::week, {20000, 0, 0, 0, 5}, 0, "5 次请求"},
      {TokenPeriod::week, {900, 0, 0, 0, 0}, 3, "活跃 3 天"},
      {TokenPeriod::day, {900, 0, 0, 0, 0}, 3, "活跃 3 时段"},
      {TokenPeriod::month, {0, 0, 0, 0, 2}, 1, "日均 0 · 2 次"},
  };
  for (const Case& c : cases) {
    // periodWith builds a period report from just a period, a total and an active count, which is
    // all tokenSubtitle reads here.
    EXPECT_EQ(tokenSubtitle(periodWith(c.period, c.total, c.active)), c.expected) << c.expected;
  }
}

TEST(TokenRulesTest, CostTile) {
  struct Case {
    double estimated;
    std::optional<double> actual;
    CostTile expected;
  };
  // An actual bill wins over the estimate, even when it is 0. Dollars keep two decimals for small
  // sums and one for $120.0. Yuan uses the 7.25 rate: 2 gives ¥14.50 and 120 gives ¥870.0. Zero,
  // negative and NaN amounts all clamp to $0.00 and ¥0 with the flag false.
  const Case cases[] = {
      {0, std::nullopt, {"预估费用", "$0.00", "≈ ¥0 · API 价", false}},
      {2, std::nullopt, {"预估费用", "$2.00", "≈ ¥14.50 · API 价", true}},
      {3.5, 120.0, {"官方账单", "$120.0", "≈ ¥870.0 · 实际", true}},
      {3.5, 0.0, {"官方账单", "$0.00", "≈ ¥0 · 实际", false}},
      {-4, std::nullopt, {"预估费用", "$0.00", "≈ ¥0 · API 价", false}},
      {std::nan(""), std::nullopt, {"预估费用", "$0.00", "≈ ¥0 · API 价", false}},
  };
  for (const Case& c : cases) {
    TokenPeriodReport p;
    p.estimatedCostUSD = c.estimated;
    p.actualCostUSD = c.actual;
    EXPECT_EQ(costTile(p), c.expected) << c.expected.value;
  }
}

TEST(TokenRulesTest, CompositionAndCacheHitRate) {
  struct Case {
    TokenTally tally;
    std::size_t boxes;
    std::optional<long long> hit;
  };
  // Tally order is input, output, cache read, cache write, requests. The hit rate is cache read
  // over input plus both cache fields: 100 / 400 = 25 and 5 / 10 = 50. It is nullopt whenever
  // cache read is 0. A fourth box appears only when cache write is nonzero.
  const Case cases[] = {
      {{300, 9999, 100, 0, 0}, 3, 25},  // output does not count
      {{199, 0, 1, 0, 0}, 3, 1},        // exactly 0.5 % rounds up
      {{300, 10, 0, 50, 0}, 4, std::nullopt},
      {{0, 10, 0, 0, 0}, 3, std::nullopt},
      {{0, 0, 5, 5, 0}, 4, 50},
      {{0, 0, 7, 0, 0}, 3, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compositionItems(c.tally).size(), c.boxes);
    EXPECT_EQ(cacheHitPercent(c.tally), c.hit);
  }
  // Each item carries progressively shorter renderings of one count, such as 1.5K then 2K, or
  // 3.40M, 3.4M, 3M.
  EXPECT_EQ(compositionItems({1500, 2, 3400000, 12, 0}),
            (std::vector<CompositionItem>{{"输入", {"1.5K", "2K"}},
                                          {"输出", {"2"}},
                                          {"缓存读", {"3.40M", "3.4M", "3M"}},
                                          {"缓存写", {"12"}}}));
  EXPECT_EQ(cacheHitText(25), "缓存命中率 25%（已按折扣单价计入费用估算）");
}

TEST(TokenRulesTest, ScaleLabels) {
  struct Case {
    double maximum;
    TokenChartMetric metric;
    ScaleLabels expected;
  };
  // The second label is half the maximum, rounded for tokens, so 3 gives 2. A maximum that is
  // zero, negative or NaN gives "0" with no middle label. Cost under a cent shows <$0.01 on both
  // labels.
  const Case cases[] = {
      {1500, TokenChartMetric::tokens, {"1.5K", "750"}},
      {3, TokenChartMetric::tokens, {"3", "2"}},  // 1.5 rounds away from zero
      {0, TokenChartMetric::tokens, {"0", ""}},
      {std::nan(""), TokenChartMetric::tokens, {"0", ""}},
      {-2, TokenChartMetric::cost, {"0", ""}},
      {2.5, TokenChartMetric::cost, {"$2.50", "$1.25"}},
      {0.004, TokenChartMetric::cost, {"<$0.01", "<$0.01"}},
      {2400000, TokenChartMetric::tokens, {"2.40M", "1.20M"}},
  };
  for (const Case& c : cases) EXPECT_EQ(scaleLabels(c.maximum, c.metric), c.expected) << c.maximum;

  // bucket takes a label, tokens and cost. The scale maximum is the largest value of the chosen
  // metric, and 0 when there are no buckets.
  const std::vector<TokenChartBucket> buckets{bucket("a", 10, 0.5), bucket("b", 30, 0.2), bucket("c", 0, 0.9)};
  EXPECT_EQ(scaleMaximum(buckets, TokenChartMetric::tokens), 30);
  EXPECT_EQ(scaleMaximum(buckets, TokenChartMetric::cost), 0.9);
  EXPECT_EQ(scaleMaximum({}, TokenChartMetric::cost), 0);
}

TEST(TokenRulesTest, BarGeometry) {
  // plotHeight maps to the 100-point area used by the bar cases below. An input of 10 is expected
  // to give 20.
  EXPECT_EQ(barAreaHeight(plotHeight), 100);
  EXPECT_EQ(barAreaHeight(10), 20);
  struct Case {
    double value;
    double maximum;
    std::optional<double> expected;
  };
  const double nan = std::nan("");
  // Any positive value gets at least 3 points, and values past the maximum are held at the full
  // 100. Zero, negative and NaN values draw no bar.
  const Case cases[] = {
      {1, 1000, 3},           // 0.1 % of the maximum: the smallest visible bar
      {1000, 1000, 100},
      {500, 1000, 50},
      {0, 1000, std::nullopt},  // a stub
      {-5, 1000, std::nullopt},
      {nan, 1000, std::nullopt},
      {5, nan, 3},            // no usable maximum: ratio 0
      {2000, 1000, 100},      // held at the top
  };
  for (const Case& c : cases) EXPECT_EQ(barHeight(c.value, c.maximum, 100), c.expected) << c.value;

  struct Split {
    TokenChartBucket bucket;
    TokenChartMetric metric;
    std::vector<double> heights;
  };
  // Segments are {index, tokens, cost}. Heights split the bar by the metric's share: 750 / 1000 of
  // 100 gives 75. Cost shares of 1 and 3 out of 4 give 25 and 75.
  const Split splits[] = {
      {bucket("b", 1000, 4, {{0, 750, 1}, {1, 250, 3}}), TokenChartMetric::tokens, {75, 25}},
      {bucket("b", 1000, 4, {{0, 750, 1}, {1, 250, 3}}), TokenChartMetric::cost, {25, 75}},
      // Cost metric, segments without cost: split by tokens.
      {bucket("b", 1000, 4, {{0, 500, 0}, {1, 500, 0}}), TokenChartMetric::cost, {50, 50}},
      // A tiny share stays 1 pt high; the stack passes the bar and is clipped.
      {bucket("b", 100001, 1, {{0, 100000, 1}, {1, 1, 0}}), TokenChartMetric::tokens, {100000.0 / 100001 * 100, 1}},
  };
  for (const Split& s : splits) {
    const std::vector<double> heights = segmentHeights(s.bucket, s.metric, 100);
    ASSERT_EQ(heights.size(), s.heights.size());
    for (std::size_t i = 0; i < heights.size(); ++i) EXPECT_NEAR(heights[i], s.heights[i], 1e-9);
  }
  // Spacing and corner radius depend only on the period, with month the tightest.
  EXPECT_EQ(barSpacing(TokenPeriod::day), 2);
  EXPECT_EQ(barSpacing(TokenPeriod::week), 8);
  EXPECT_EQ(barSpacing(TokenPeriod::month), 1.5);
  EXPECT_EQ(barCornerRadius(TokenPeriod::week), 4);
  EXPECT_EQ(barCornerRadius(TokenPeriod::month), 2);
}

TEST(TokenRulesTest, HoverAndSelection) {
  // Clicking a new column selects it, and clicking the selected column again clears the selection.
  EXPECT_EQ(toggledSelection(std::nullopt, 3), 3);
  EXPECT_EQ(toggledSelection(5, 3), 3);
  EXPECT_EQ(toggledSelection(3, 3), std::nullopt);  // a second click deselects
  // Leaving column 3 after column 4 was entered keeps 4; leaving the hovered one clears it.
  EXPECT_EQ(hoverAfterLeave(4, 3), 4);
  EXPECT_EQ(hoverAfterLeave(3, 3), std::nullopt);
  EXPECT_EQ(hoverAfterLeave(std::nullopt, 3), std::nullopt);
  // When both are set, the first argument wins. Otherwise the second is used, and with neither set
  // there is no active column.
  EXPECT_EQ(activeIndex(3, 5), 3);
  EXPECT_EQ(activeIndex(std::nullopt, 5), 5);
  EXPECT_EQ(activeIndex(std::nullopt, std::nullopt), std::nullopt);
}

TEST(TokenRulesTest, Readout) {
  TokenPeriodReport day;
  day.period = TokenPeriod::day;
  // The peak indexes both point at bucket 1, the only bucket with both tokens and cost.
  day.buckets = {bucket("0时", 0), bucket("1时", 1500, 0.4), bucket("2时", 20, 0)};
  day.buckets[1].topModelName = "GPT-5 Codex";
  day.activeBucketCount = 2;
  day.totalBucketCount = 3;
  day.peakTokensBucketIndex = 1;
  day.peakCostBucketIndex = 1;
  using Kind = Readout::Kind;
  struct Case {
    const char* name;
    std::optional<int> active;
    TokenChartMetric metric;
    Readout expected;
  };
  // A bucket readout always shows tokens and cost, whatever the metric, with an empty model name
  // for a stub. Without a bucket, it shows the metric's peak and active/total counts in the
  // period's unit. Index 7 finds no bucket, so bucketAt returns null and the readout falls back to
  // the peak.
  const Case cases[] = {
      {"hovered bar", 1, TokenChartMetric::cost, {Kind::bucket, "全 1时", "GPT-5 Codex", "1.5K · $0.40"}},
      {"stub", 0, TokenChartMetric::tokens, {Kind::bucket, "全 0时", "", "0 · $0.00"}},
      {"token peak", std::nullopt, TokenChartMetric::tokens, {Kind::peak, "峰值 1时 · 1.5K", "活跃 2/3 时段", ""}},
      {"cost peak", std::nullopt, TokenChartMetric::cost, {Kind::peak, "峰值 1时 · $0.40", "活跃 2/3 时段", ""}},
      {"index outside", 7, TokenChartMetric::tokens, {Kind::peak, "峰值 1时 · 1.5K", "活跃 2/3 时段", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(readout(day, bucketAt(day, c.active), c.metric), c.expected) << c.name;

  // No cost anywhere: no cost peak, so the cost readout says there is no usage; the token metric
  // still shows its peak.
  TokenPeriodReport week = day;
  week.period = TokenPeriod::week;
  week.peakCostBucketIndex.reset();
  EXPECT_EQ(readout(week, nullptr, TokenChartMetric::cost),
            (Readout{Kind::empty, "该周期暂无用量，悬停或点击柱子查看明细", "", ""}));
  // The same counts switch to the week's unit 天.
  EXPECT_EQ(readout(week, nullptr, TokenChartMetric::tokens).detail, "活跃 2/3 天");
  week.peakTokensBucketIndex = 9;  // designates no bucket
  EXPECT_EQ(readout(week, nullptr, TokenChartMetric::tokens).kind, Kind::empty);
}

TEST(TokenRulesTest, AxisLabels) {
  const TokenDetailReport report = reportOf({});
  // Week labels every one of its 7 columns, and only the last one is flagged as today.
  const AxisRow week = axisLabels(report.week.buckets, TokenPeriod::week);
  ASSERT_EQ(week.labels.size(), 7u);
  EXPECT_TRUE(week.fitsColumns);
  EXPECT_EQ(week.labels.front(), (AxisLabel{"3/8", false, 0}));
  EXPECT_EQ(week.labels.back(), (AxisLabel{"今天", true, 6}));

  // Each hour's label names the column of that hour.
  const AxisRow day = axisLabels(report.day.buckets, TokenPeriod::day);
  EXPECT_FALSE(day.fitsColumns);
  EXPECT_EQ(day.labels, (std::vector<AxisLabel>{{"0时", false, 0}, {"6时", false, 6}, {"12时", false, 12},
                                                {"18时", false, 18}, {"23时", false, 23}}));
  // A day without the hour of 2 (clocks moved forward): the later hours are one column earlier.
  std::vector<TokenChartBucket> shortDay = report.day.buckets;
  shortDay.erase(shortDay.begin() + 2);
  EXPECT_EQ(axisLabels(shortDay, TokenPeriod::day).labels,
            (std::vector<AxisLabel>{{"0时", false, 0}, {"6时", false, 5}, {"12时", false, 11},
                                    {"18时", false, 17}, {"23时", false, 22}}));

  // Month labels every seventh column from the first, plus the last column as today.
  const AxisRow month = axisLabels(report.month.buckets, TokenPeriod::month);
  ASSERT_EQ(report.month.buckets.size(), 30u);
  EXPECT_EQ(month.labels, (std::vector<AxisLabel>{{"2/13", false, 0}, {"2/20", false, 7}, {"2/27", false, 14},
                                                  {"3/6", false, 21}, {"今天", true, 29}}));

  // Labels are shown, never matched: reworded, today's bar and the hours' bars are found alike.
  std::vector<TokenChartBucket> reworded = report.day.buckets;
  // Renaming buckets after their clockHour shows that the day rule keys on clockHour. A -1 would
  // mark a bucket without an hour.
  for (TokenChartBucket& b : reworded) b.label = "h" + std::to_string(b.clockHour.value_or(-1));
  EXPECT_EQ(axisLabels(reworded, TokenPeriod::day).labels,
            (std::vector<AxisLabel>{{"h0", false, 0}, {"h6", false, 6}, {"h12", false, 12},
                                    {"h18", false, 18}, {"h23", false, 23}}));
  reworded = report.week.buckets;
  for (TokenChartBucket& b : reworded) b.label = "d";
  // Even with identical labels, the last week column is still flagged as today, which shows the
  // flag comes from position.
  EXPECT_EQ(axisLabels(reworded, TokenPeriod::week).labels.back(), (AxisLabel{"d", true, 6}));
  EXPECT_EQ(axisLabels(reworded, TokenPeriod::week).labels.front(), (AxisLabel{"d", false, 0}));

  // Fewer buckets than positions: only the buckets there are get a label, each once.
  EXPECT_EQ(axisLabels({bucket("a", 1)}, TokenPeriod::month).labels, (std::vector<AxisLabel>{{"a", false, 0}}));
  EXPECT_TRUE(axisLabels({}, TokenPeriod::month).labels.empty());
  EXPECT_TRUE(axisLabels({}, TokenPeriod::day).labels.empty());
}

TEST(TokenRulesTest, ModelOrderAndShares) {
  // Report order: tokens descending.
  const std::vector<TokenModelBreakdown> models{model("a", 900, 1.0, 0), model("b", 500, 3.0, 1),
                                                model("c", 400, 1.0, 2), model("d", 100, 1.0, 3)};
  const auto ids = [](const std::vector<const TokenModelBreakdown*>& order) {
    std::string out;
    for (const auto* m : order) out += m->id;
    return out;
  };
  // The result holds pointers into models, so the vector must outlive it. Order goes by cost
  // descending, then tokens descending, then report order.
  EXPECT_EQ(ids(orderedModels(models, TokenChartMetric::tokens)), "abcd");
  // Cost: b (dearest) first; a, c and d cost the same and go by tokens.
  EXPECT_EQ(ids(orderedModels(models, TokenChartMetric::cost)), "bacd");
  // Ties in cost and tokens keep the report order.
  EXPECT_EQ(ids(orderedModels({model("x", 5, 1, 0), model("y", 5, 1, 1)}, TokenChartMetric::cost)), "xy");
  // colorIndex travels with each model, so reordering by cost keeps b's colour 1.
  EXPECT_EQ(orderedModels(models, TokenChartMetric::cost).front()->colorIndex, 1);

  struct Share {
    double share;
    long long percent;
    double width;
  };
  // Percent rounds half up, so 0.005 gives 1 and 0.004 gives 0, and it is clamped to 0..100 with
  // NaN as 0. Width is share times 200, clamped, but any small positive share gets at least 4.
  const Share shares[] = {{0.004, 0, 4}, {0, 0, 0}, {1, 100, 200}, {0.5, 50, 100}, {-0.2, 0, 0}, {1.4, 100, 200},
                          {std::nan(""), 0, 0}, {0.005, 1, 4}};
  for (const Share& s : shares) {
    EXPECT_EQ(sharePercent(s.share), s.percent) << s.share;
    EXPECT_EQ(shareBarWidth(200, s.share), s.width) << s.share;
  }
  TokenModelBreakdown m = model("m", 10, 1, 0);
  m.tokenShare = 0.25;
  m.costShare = 0.75;
  // modelShare only picks the field that matches the metric; the shares are set by hand here.
  EXPECT_EQ(modelShare(m, TokenChartMetric::tokens), 0.25);
  EXPECT_EQ(modelShare(m, TokenChartMetric::cost), 0.75);
}

TEST(TokenRulesTest, ModelTexts) {
  struct Case {
    TokenModelBreakdown model;
    bool fallback;
    const char* counts;
  };
  // The request count is appended only when nonzero, and the fallback-pricing suffix comes after
  // it.
  const Case cases[] = {
      {model("a", 1200, 1, 0, 0), false, "1.2K Token"},
      {model("a", 1200, 1, 0, 3), false, "1.2K Token · 3 次"},
      {model("a", 1200, 1, 0, 3), true, "1.2K Token · 3 次 · 参考价"},
      {model("a", 0, 0, 0, 4), false, "0 Token · 4 次"},
  };
  for (Case c : cases) {
    c.model.isFallbackPricing = c.fallback;
    EXPECT_EQ(modelCountText(c.model), c.counts);
  }
  // Only requests: the breakdown line holds the request count alone.
  EXPECT_EQ(model("a", 0, 0, 0, 4).tally.breakdown(), "4 次请求");
  // 2 USD at the 7.25 rate gives 14.50.
  EXPECT_EQ(yuanText(2), "≈ ¥14.50");
  EXPECT_EQ(modelsBadge(3), "共 3 个");
  // A count of zero drops the 共 prefix.
  EXPECT_EQ(modelsBadge(0), "0 个");

  // The Claude month fixture is expected to yield a week model with id "unknown", whose tooltip
  // shows the placeholder name instead of the raw id.
  const TokenDetailReport claude = TokenUsageAnalytics::makeDetailReport(
      claudeMonth(kNow), Vendor::claude, ProviderKind::claude, "Claude Code 日志", kNow, Calendar::utc());
  const auto unknown = std::find_if(claude.week.models.begin(), claude.week.models.end(),
                                    [](const auto& m) { return m.id == "unknown"; });
  ASSERT_NE(unknown, claude.week.models.end());
  EXPECT_EQ(rawModelToolTip(*unknown), "原始模型 ID：未标注模型");
}

TEST(TokenRulesTest, EmptyStateAndMonthLink) {
  const TokenDetailReport onlyMonth = reportOf({event(kNow, 20 * 24, "gpt-5", TokenTally{10, 0, 0, 0, 1})});
  const TokenDetailReport requestsOnly = reportOf({event(kNow, 20 * 24, "gpt-5", TokenTally{0, 0, 0, 0, 1})});
  const TokenDetailReport empty = reportOf({});
  TokenDetailReport noted = onlyMonth;
  noted.note = "Antigravity 目前仅提供各模型组剩余额度百分比，暂未开放逐轮 Token 与费用日志。";
  struct Case {
    const TokenDetailReport* report;
    TokenPeriod period;
    bool link;
  };
  // The link appears when the shown period is empty but the month has usage, and requests alone
  // count as usage. It never appears on the month itself, for a fully empty report, or when the
  // report carries a note.
  const Case cases[] = {
      {&onlyMonth, TokenPeriod::day, true},   {&onlyMonth, TokenPeriod::week, true},
      {&onlyMonth, TokenPeriod::month, false}, {&requestsOnly, TokenPeriod::day, true},
      {&empty, TokenPeriod::day, false},      {&noted, TokenPeriod::day, false},
  };
  for (const Case& c : cases) EXPECT_EQ(showsMonthLink(*c.report, c.period), c.link);
  EXPECT_EQ(emptyModelsText(empty), "该周期内暂无模型调用记录。");
  // When a note is present it replaces the default empty-models text.
  EXPECT_EQ(emptyModelsText(noted), *noted.note);
}

}  // namespace
}  // namespace meterly::test
