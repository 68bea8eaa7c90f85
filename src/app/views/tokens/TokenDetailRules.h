#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/logs/TokenDetailReport.h"
#include "core/model/ProviderKind.h"
#include "core/model/ProviderSnapshot.h"
#include "core/model/TokenTally.h"

namespace meterly {

// What the token detail page's chart measures, and what its models are ordered by.
enum class TokenChartMetric { tokens, cost };

template <>
struct EnumTraits<TokenChartMetric> {
  static constexpr std::array cases{TokenChartMetric::tokens, TokenChartMetric::cost};
  static constexpr auto names = std::to_array<std::string_view>({"tokens", "cost"});
};
static_assert(enumTraitsAgree<TokenChartMetric>(),
              "TokenDetailRules.h: EnumTraits<TokenChartMetric> needs one case and one name per "
              "enumerator, in declaration order");

// The token detail page's rules: every text, choice and measure its cards show, worked out from
// the report and the page's state. Plain functions without widgets.
namespace TokenRules {

// Dollars to yuan: a fixed reference rate.
inline constexpr double cnyRate = 7.25;

// ---- The page ----

// A tally used at all: tokens or requests.
bool hasUsage(const TokenTally& tally);
// The period a report opens on until the user picks one: a source without hourly figures
// opens on the week when it has usage, else on the month; any other on the first of day, week
// and month with usage, else on the week.
TokenPeriod smartDefaultPeriod(const TokenDetailReport& report);
// The shown period of a report.
const TokenPeriodReport& periodReport(const TokenDetailReport& report, TokenPeriod period);
// The sources the page's switcher offers: the vendor's enabled sources, less one whose report
// comes with its snapshot while that snapshot says it is not configured; none unless two or
// more remain.
std::vector<ProviderKind> switcherSources(Vendor vendor, const std::set<std::string>& disabled,
                                          const std::map<ProviderKind, ProviderSnapshot>& snapshots);
// The line under the cards: billed or estimated wording, with the rate.
std::string footnote(const TokenPeriodReport& period);

// ---- Period selector and summary ----

std::string periodLabel(TokenPeriod period);     // "日", "周", "月"
std::string periodSubtitle(TokenPeriod period);  // "今日 · 分时统计", ...
std::string activeUnit(TokenPeriod period);      // "时段", "天", "天"

// The token tile's note: the daily average and requests, the requests, the active buckets, or
// "暂无记录".
std::string tokenSubtitle(const TokenPeriodReport& period);

struct CostTile {
  std::string title;
  std::string value;
  std::string subtitle;
  bool hasCost = false;  // above 0: the value is drawn in the warning colour

  bool operator==(const CostTile&) const = default;
};
CostTile costTile(const TokenPeriodReport& period);

struct CompositionItem {
  std::string label;
  std::vector<std::string> forms;  // the count, in full and in shorter forms for a narrow box

  bool operator==(const CompositionItem&) const = default;
};
// Input, output and cache read, and cache write when there is any.
std::vector<CompositionItem> compositionItems(const TokenTally& tally);
// The share of input tokens read from the cache, in whole percent; none without a cache read.
std::optional<long long> cacheHitPercent(const TokenTally& tally);
std::string cacheHitText(long long percent);

// ---- Bar chart ----

inline constexpr double plotHeight = 108;
inline constexpr double barTopInset = 8;
inline constexpr double stubHeight = 2;
inline constexpr double minBarHeight = 3;
inline constexpr double minSegmentHeight = 1;

double barSpacing(TokenPeriod period);       // day 2, week 8, month 1.5
double barCornerRadius(TokenPeriod period);  // week 4, else 2
// The bars' room in a bar layer of this height: 8 less, at least 20.
double barAreaHeight(double layerHeight);

// The bucket's value in the metric: its dollars, or its tokens.
double bucketValue(const TokenChartBucket& bucket, TokenChartMetric metric);
// The largest bucket value; 0 without buckets.
double scaleMaximum(const std::vector<TokenChartBucket>& buckets, TokenChartMetric metric);

struct ScaleLabels {
  std::string top;
  std::string middle;  // empty: the middle grid line has no label

  bool operator==(const ScaleLabels&) const = default;
};
ScaleLabels scaleLabels(double maximum, TokenChartMetric metric);

// The height of a bucket's bar; none for a value not above 0, which draws a 2-pt stub.
std::optional<double> barHeight(double value, double maximum, double areaHeight);
// The heights of a bar's segments, in segment order (bottom first), at least 1 pt each: split by
// cost in the cost metric when the segments carry cost, else by tokens. Their sum may pass
// `totalHeight`; the bar is clipped to it.
std::vector<double> segmentHeights(const TokenChartBucket& bucket, TokenChartMetric metric,
                                   double totalHeight);

// Hover wins over selection.
std::optional<int> activeIndex(std::optional<int> hovered, std::optional<int> selected);
// The bucket at an index, or nullptr when the index is absent or outside the list.
const TokenChartBucket* bucketAt(const TokenPeriodReport& period, std::optional<int> index);
// A click on a column: selects it, or clears the selection when it was selected.
std::optional<int> toggledSelection(std::optional<int> selected, int clicked);
// The pointer left a column: the hover ends only if it is still that column's.
std::optional<int> hoverAfterLeave(std::optional<int> hovered, int left);

struct Readout {
  enum class Kind { bucket, peak, empty };
  Kind kind = Kind::empty;
  std::string title;   // bucket: its long label; peak: "峰值 …"; empty: the no-usage text
  std::string detail;  // bucket: its top model (may be empty); peak: the active buckets
  std::string value;   // bucket: tokens · dollars

  bool operator==(const Readout&) const = default;
};
// The strip above the plot: the active bucket, else the metric's peak, else the no-usage text.
Readout readout(const TokenPeriodReport& period, const TokenChartBucket* active,
                TokenChartMetric metric);

struct AxisLabel {
  std::string text;
  bool emphasized = false;  // today's bar: bold in the primary text colour
  int column = 0;           // the bucket it stands under

  bool operator==(const AxisLabel&) const = default;
};
struct AxisRow {
  bool fitsColumns = false;  // every bar has a label, fitted to its column's width
  std::vector<AxisLabel> labels;

  bool operator==(const AxisRow&) const = default;
};
// Each label stands centred under its own bucket. Week: every bar's label; day: the labels of
// the bars of the clock hours 0, 6, 12, 18 and 23 (a day with a clock change may lack one);
// month: the labels of bars 0, 7, 14, 21 and the last. Today's bar is emphasized.
AxisRow axisLabels(const std::vector<TokenChartBucket>& buckets, TokenPeriod period);

// ---- Models ----

// Report order for tokens; for cost, dearest first, equal costs by tokens, then report order.
std::vector<const TokenModelBreakdown*> orderedModels(const std::vector<TokenModelBreakdown>& models,
                                                      TokenChartMetric metric);
double modelShare(const TokenModelBreakdown& model, TokenChartMetric metric);
long long sharePercent(double share);  // clamped to 0...1, in whole percent
// The share bar's filled width: none for a share not above 0, else at least 4.
double shareBarWidth(double width, double share);
std::string modelCountText(const TokenModelBreakdown& model);  // "1.2K Token · 3 次 · 参考价"
std::string yuanText(double usd);                               // "≈ ¥14.50"
std::string modelsBadge(std::size_t count);                     // "共 3 个", "0 个"
std::string rawModelToolTip(const TokenModelBreakdown& model);  // "原始模型 ID：…"
// The empty state: the report's note, else the no-model text.
std::string emptyModelsText(const TokenDetailReport& report);
// The link to the month: only without a note, on the day or week, when the month has usage.
bool showsMonthLink(const TokenDetailReport& report, TokenPeriod period);

}  // namespace TokenRules

}  // namespace meterly
