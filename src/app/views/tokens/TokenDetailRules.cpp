/*
 * Pure helpers that turn a token report into the choices, texts and sizes the token cards draw.
 * These cover the default period, the switcher's sources, the footnote and subtitles, the cost
 * tile, the token mix and cache hit rate, bar and scale geometry, hover and selection rules, the
 * readout strip, axis labels, and the order and shares of models. Each function reads only its
 * arguments and shared constants, and returns a value; nothing here keeps state. The page and
 * cards call them on every render, so the same report always yields the same output.
 */
#include "app/views/tokens/TokenDetailRules.h"

#include <algorithm>
#include <cmath>

#include "app/views/kit/CapsuleBar.h"
#include "app/views/kit/Layout.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/util/Fmt.h"
#include "core/model/SourceTraits.h"

namespace meterly::TokenRules {

namespace {

bool above0(double value) { return value > 0; }  // false for NaN

}  // namespace

// A tally with requests but zero tokens still counts as usage.
bool hasUsage(const TokenTally& tally) { return tally.totalTokens() != 0 || tally.requests != 0; }

// A day without hourly figures is never the default: the result is week if the week has usage,
// otherwise month, even when the month is empty. Otherwise it is the first period with usage in
// allCases order, or week when none has any.
TokenPeriod smartDefaultPeriod(const TokenDetailReport& report) {
  if (report.day.isHourlyUnsupported) {
    return hasUsage(report.week.totalTally) ? TokenPeriod::week : TokenPeriod::month;
  }
  for (TokenPeriod period : allCases<TokenPeriod>()) {
    if (hasUsage(periodReport(report, period).totalTally)) return period;
  }
  return TokenPeriod::week;
}

const TokenPeriodReport& periodReport(const TokenDetailReport& report, TokenPeriod period) {
  switch (period) {
    case TokenPeriod::day: return report.day;
    case TokenPeriod::week: return report.week;
    case TokenPeriod::month: return report.month;
  }
  // This fallback is reached only for a value outside the three named periods.
  return report.day;
}

// Disabled sources are skipped by their raw string. A snapshot-based source is dropped only when
// its snapshot exists and is notConfigured; a missing snapshot keeps it.
std::vector<ProviderKind> switcherSources(Vendor vendor, const std::set<std::string>& disabled,
                                          const std::map<ProviderKind, ProviderSnapshot>& snapshots) {
  std::vector<ProviderKind> sources;
  for (ProviderKind kind : kinds(vendor)) {
    if (disabled.contains(rawString(kind))) continue;
    if (sourceTraits(kind).tokenDetail == TokenDetailOrigin::snapshot) {
      const auto it = snapshots.find(kind);
      if (it != snapshots.end() && it->second.state == SnapshotState::notConfigured) continue;
    }
    sources.push_back(kind);
  }
  if (sources.size() < 2) sources.clear();
  return sources;
}

std::string footnote(const TokenPeriodReport& period) {
  // The exchange rate is printed with two decimals in either text.
  const std::string rate = Fmt::fixed(cnyRate, 2);
  // An actual billed cost selects the billing-sourced text; without one, the text says costs are
  // estimated from list prices.
  if (period.actualCostUSD) {
    return "总费用取自 Anthropic Admin API 官方账单（汇率参考 1 USD ≈ " + rate +
           " CNY），各模型分项按公开单价估算。";
  }
  return "费用按各模型官方公开 API 单价折算（已计入缓存读/写折扣，参考汇率 1 USD ≈ " + rate +
         " CNY）。订阅套餐不会额外扣费，仅供衡量使用价值。";
}

std::string periodLabel(TokenPeriod period) {
  switch (period) {
    case TokenPeriod::day: return "日";
    case TokenPeriod::week: return "周";
    case TokenPeriod::month: return "月";
  }
  return {};
}

std::string periodSubtitle(TokenPeriod period) {
  switch (period) {
    case TokenPeriod::day: return "今日 · 分时统计";
    case TokenPeriod::week: return "近 7 天 · 按日统计";
    case TokenPeriod::month: return "近 30 天 · 按日统计";
  }
  return {};
}

// The day period counts active hour slots; week and month count days.
std::string activeUnit(TokenPeriod period) { return period == TokenPeriod::day ? "时段" : "天"; }

// For week or month with requests and active days, the subtitle shows a daily average. For
// example, 10000 tokens over 3 active days gives 3333.33, truncated to 3333, then the request
// count. Otherwise it shows the request count, else the active-bucket count, else the no-records
// text.
std::string tokenSubtitle(const TokenPeriodReport& period) {
  const TokenTally& tally = period.totalTally;
  const bool daily = period.period == TokenPeriod::week || period.period == TokenPeriod::month;
  if (tally.requests >= 1 && daily && period.activeBucketCount >= 1) {
    const double average = static_cast<double>(tally.totalTokens()) / period.activeBucketCount;
    return "日均 " + Fmt::tokens(static_cast<std::int64_t>(std::trunc(average))) + " · " +
           std::to_string(tally.requests) + " 次";
  }
  if (tally.requests >= 1) return std::to_string(tally.requests) + " 次请求";
  if (period.activeBucketCount >= 1) {
    return "活跃 " + std::to_string(period.activeBucketCount) + " " + activeUnit(period.period);
  }
  return "暂无记录";
}

CostTile costTile(const TokenPeriodReport& period) {
  const bool actual = period.actualCostUSD.has_value();
  // An actual billed cost, when present, replaces the estimate in the title, value and subtitle.
  const double cost = actual ? *period.actualCostUSD : period.estimatedCostUSD;
  CostTile tile;
  tile.title = actual ? "官方账单" : "预估费用";
  tile.value = TokenUsageAnalytics::formatUSD(cost);
  tile.subtitle = "≈ " + TokenUsageAnalytics::formatCNY(cost, cnyRate) + " · " + (actual ? "实际" : "API 价");
  // hasCost is false for zero, negative or NaN cost.
  tile.hasCost = above0(cost);
  return tile;
}

std::vector<CompositionItem> compositionItems(const TokenTally& tally) {
  std::vector<CompositionItem> items{{"输入", Fmt::tokenForms(tally.input)},
                                     {"输出", Fmt::tokenForms(tally.output)},
                                     {"缓存读", Fmt::tokenForms(tally.cacheRead)}};
  // Input, output and cache read always appear; cache write appears only when it is at least 1.
  if (tally.cacheWrite >= 1) items.push_back({"缓存写", Fmt::tokenForms(tally.cacheWrite)});
  return items;
}

std::optional<long long> cacheHitPercent(const TokenTally& tally) {
  // Output is not read from a cache: only the input side counts.
  const double base = static_cast<double>(tally.input) + static_cast<double>(tally.cacheRead) +
                      static_cast<double>(tally.cacheWrite);
  // No rate is given without any input-side tokens or without a cache read. For example, input
  // 200, cache read 600 and cache write 200 give 600/1000×100 = 60.
  if (!(base >= 1) || tally.cacheRead < 1) return std::nullopt;
  return roundAway(static_cast<double>(tally.cacheRead) / base * 100);
}

std::string cacheHitText(long long percent) {
  return "缓存命中率 " + std::to_string(percent) + "%（已按折扣单价计入费用估算）";
}

double barSpacing(TokenPeriod period) {
  switch (period) {
    case TokenPeriod::day: return 2;
    case TokenPeriod::week: return 8;
    case TokenPeriod::month: return 1.5;
  }
  return 2;
}

double barCornerRadius(TokenPeriod period) { return period == TokenPeriod::week ? 4 : 2; }

// However small the layer, the bar area is never under 20.
double barAreaHeight(double layerHeight) { return std::max(layerHeight - barTopInset, 20.0); }

double bucketValue(const TokenChartBucket& bucket, TokenChartMetric metric) {
  return metric == TokenChartMetric::cost ? bucket.estimatedCostUSD
                                          : static_cast<double>(bucket.tally.totalTokens());
}

// Starting at 0 means an empty list, or only non-positive values, gives 0.
double scaleMaximum(const std::vector<TokenChartBucket>& buckets, TokenChartMetric metric) {
  double maximum = 0;
  for (const TokenChartBucket& bucket : buckets) {
    const double value = bucketValue(bucket, metric);
    if (value > maximum) maximum = value;
  }
  return maximum;
}

ScaleLabels scaleLabels(double maximum, TokenChartMetric metric) {
  // A scale with no positive maximum shows "0" at the top and no middle label.
  if (!above0(maximum)) return {"0", ""};
  if (metric == TokenChartMetric::cost) {
    return {TokenUsageAnalytics::formatUSD(maximum), TokenUsageAnalytics::formatUSD(maximum * 0.5)};
  }
  // Token labels round away from zero: a maximum of 1001 gives 1001 and 501 (from 500.5).
  return {Fmt::tokens(roundAway(maximum)), Fmt::tokens(roundAway(maximum / 2))};
}

// A zero, negative or NaN value draws no bar. Otherwise the ratio is clamped to [0, 1] and the
// height is floored at minBarHeight. For example, value 50 with maximum 200 and area 100 gives 25.
std::optional<double> barHeight(double value, double maximum, double areaHeight) {
  if (!above0(value)) return std::nullopt;
  double ratio = above0(maximum) ? value / maximum : 0;
  if (!above0(ratio)) ratio = 0;
  if (ratio > 1) ratio = 1;
  return std::max(ratio * areaHeight, minBarHeight);
}

std::vector<double> segmentHeights(const TokenChartBucket& bucket, TokenChartMetric metric,
                                   double totalHeight) {
  double costSum = 0;
  double tokenSum = 0;
  for (const PillarixSegment& segment : bucket.segments) {
    costSum += segment.costUSD;
    tokenSum += static_cast<double>(segment.tokens);
  }
  // Segments split by cost only under the cost metric with a positive cost sum; otherwise they
  // split by tokens. The divisor is at least 1, so zero tokens cannot divide by zero.
  const bool byCost = metric == TokenChartMetric::cost && above0(costSum);
  const double divisor = byCost ? costSum : std::max(tokenSum, 1.0);
  std::vector<double> heights;
  heights.reserve(bucket.segments.size());
  for (const PillarixSegment& segment : bucket.segments) {
    const double part = byCost ? segment.costUSD : static_cast<double>(segment.tokens);
    const double share = part / divisor;
    // Each segment gets at least minSegmentHeight, so the heights can add up to more than
    // totalHeight. For example, tokens 300 and 100 in 40 give 30 and 10.
    heights.push_back(std::max(above0(share) ? share * totalHeight : 0.0, minSegmentHeight));
  }
  return heights;
}

std::optional<int> activeIndex(std::optional<int> hovered, std::optional<int> selected) {
  return hovered ? hovered : selected;
}

const TokenChartBucket* bucketAt(const TokenPeriodReport& period, std::optional<int> index) {
  // An absent, negative or too-large index yields null, not a bucket.
  if (!index || *index < 0 || static_cast<std::size_t>(*index) >= period.buckets.size()) return nullptr;
  return &period.buckets[static_cast<std::size_t>(*index)];
}

std::optional<int> toggledSelection(std::optional<int> selected, int clicked) {
  if (selected == clicked) return std::nullopt;
  return clicked;
}

std::optional<int> hoverAfterLeave(std::optional<int> hovered, int left) {
  if (hovered == left) return std::nullopt;
  return hovered;
}

// An active bucket shows both its tokens and its cost, whatever the metric. Without one, the peak
// bucket for the current metric is shown; with neither, the empty text is.
Readout readout(const TokenPeriodReport& period, const TokenChartBucket* active,
                TokenChartMetric metric) {
  Readout out;
  if (active != nullptr) {
    out.kind = Readout::Kind::bucket;
    out.title = active->fullLabel;
    out.detail = active->topModelName.value_or("");
    out.value = Fmt::tokens(active->tally.totalTokens()) + " · " +
                TokenUsageAnalytics::formatUSD(active->estimatedCostUSD);
    return out;
  }
  const std::optional<int> peak = metric == TokenChartMetric::cost ? period.peakCostBucketIndex
                                                                    : period.peakTokensBucketIndex;
  if (const TokenChartBucket* bucket = bucketAt(period, peak)) {
    out.kind = Readout::Kind::peak;
    const std::string value = metric == TokenChartMetric::cost
                                  ? TokenUsageAnalytics::formatUSD(bucket->estimatedCostUSD)
                                  : Fmt::tokens(bucket->tally.totalTokens());
    out.title = "峰值 " + bucket->label + " · " + value;
    // The detail reads as active over total buckets, in hour slots or days.
    out.detail = "活跃 " + std::to_string(period.activeBucketCount) + "/" +
                 std::to_string(period.totalBucketCount) + " " + activeUnit(period.period);
    return out;
  }
  out.kind = Readout::Kind::empty;
  out.title = "该周期暂无用量，悬停或点击柱子查看明细";
  return out;
}

// Week labels every bar and sets fitsColumns. Day labels the buckets whose clockHour is 0, 6, 12,
// 18 or 23, skipping any that are missing, and never marks them as today. Month labels positions
// 0, 7, 14 and 21 plus the last bucket when there are more than 22; 30 buckets give 0, 7, 14, 21
// and 29.
AxisRow axisLabels(const std::vector<TokenChartBucket>& buckets, TokenPeriod period) {
  AxisRow row;
  const auto under = [&](std::size_t position) {
    const TokenChartBucket& bucket = buckets[position];
    row.labels.push_back({bucket.label, bucket.isToday, static_cast<int>(position)});
  };
  switch (period) {
    case TokenPeriod::week:
      row.fitsColumns = true;
      for (std::size_t i = 0; i < buckets.size(); ++i) under(i);
      break;
    case TokenPeriod::day:
      for (const int hour : {0, 6, 12, 18, 23}) {
        const auto found = std::find_if(buckets.begin(), buckets.end(),
                                        [&](const TokenChartBucket& bucket) { return bucket.clockHour == hour; });
        if (found != buckets.end()) row.labels.push_back({found->label, false, static_cast<int>(found - buckets.begin())});
      }
      break;
    case TokenPeriod::month:
      for (std::size_t position : {std::size_t{0}, std::size_t{7}, std::size_t{14}, std::size_t{21}}) {
        if (position < buckets.size()) under(position);
      }
      // With exactly 22 buckets the last index is 21, which is already labelled, so the size check
      // avoids a duplicate.
      if (buckets.size() > 22) under(buckets.size() - 1);
      break;
  }
  return row;
}

// The result points into models and is only usable while that vector lives. The token metric keeps
// the input order. Cost sorts by cost, then tokens, both descending, and the stable sort keeps
// full ties in input order.
std::vector<const TokenModelBreakdown*> orderedModels(const std::vector<TokenModelBreakdown>& models,
                                                      TokenChartMetric metric) {
  std::vector<const TokenModelBreakdown*> order;
  order.reserve(models.size());
  for (const TokenModelBreakdown& model : models) order.push_back(&model);
  if (metric == TokenChartMetric::cost) {
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
      if (a->estimatedCostUSD != b->estimatedCostUSD) return a->estimatedCostUSD > b->estimatedCostUSD;
      return a->tally.totalTokens() > b->tally.totalTokens();
    });
  }
  return order;
}

double modelShare(const TokenModelBreakdown& model, TokenChartMetric metric) {
  return metric == TokenChartMetric::cost ? model.costShare : model.tokenShare;
}

// The share is clamped to [0, 1] before rounding: 0.456 gives 46 and 1.2 gives 100.
long long sharePercent(double share) { return roundAway(clampPercent(share, 0, 1) * 100); }

double shareBarWidth(double width, double share) {
  return CapsuleBar::fillWidth(width, clampPercent(share, 0, 1) * 100);
}

std::string modelCountText(const TokenModelBreakdown& model) {
  std::string text = Fmt::tokens(model.tally.totalTokens()) + " Token";
  if (model.tally.requests >= 1) text += " · " + std::to_string(model.tally.requests) + " 次";
  if (model.isFallbackPricing) text += " · 参考价";
  return text;
}

std::string yuanText(double usd) { return "≈ " + TokenUsageAnalytics::formatCNY(usd, cnyRate); }

// A count of zero gets a shorter badge without the total wording.
std::string modelsBadge(std::size_t count) {
  return count > 0 ? "共 " + std::to_string(count) + " 个" : "0 个";
}

std::string rawModelToolTip(const TokenModelBreakdown& model) { return "原始模型 ID：" + model.rawModel; }

std::string emptyModelsText(const TokenDetailReport& report) {
  // A report note replaces the default empty-models text.
  return report.note.value_or("该周期内暂无模型调用记录。");
}

bool showsMonthLink(const TokenDetailReport& report, TokenPeriod period) {
  // The month link shows only without a report note, outside the month period, and when the month
  // has usage.
  return !report.note && period != TokenPeriod::month && hasUsage(report.month.totalTally);
}

}  // namespace meterly::TokenRules
