// The summaries the scanner's callers read: today and 7-day tallies with their cost, the two
// metric rows, and the session statistics.

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/logs/Calendar.h"
#include "core/logs/LocalLogSummaries.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/util/Fmt.h"

namespace meterly {

LocalUsageSummary LocalLogSummaries::summarize(const std::vector<UsageEvent>& events, Date now,
                                             std::optional<Vendor> vendor) {
  const Date todayStart = Calendar::current().startOfDay(now);
  const Date weekStart = now - 604800.0;
  LocalUsageSummary summary;
  std::unordered_set<EventKey> seen;
  std::unordered_map<std::string_view, ModelPricing> prices;  // by model text
  std::optional<ModelPricing> unnamedPrice;
  for (const auto& event : events) {
    const auto key = event.key();
    if (key && !seen.insert(*key).second) continue;
    const TokenTally tally = event.tally();
    double cost = 0;
    if (vendor) {
      const ModelPricing* price = nullptr;
      if (const auto model = event.model()) {
        auto it = prices.find(*model);
        if (it == prices.end()) {
          it = prices.emplace(*model, TokenUsageAnalytics::pricing(*model, *vendor)).first;
        }
        price = &it->second;
      } else {
        if (!unnamedPrice) unnamedPrice = TokenUsageAnalytics::pricing(std::nullopt, *vendor);
        price = &*unnamedPrice;
      }
      cost = TokenUsageAnalytics::cost(tally, *price);
    }
    if (!(event.date() < weekStart)) {
      summary.last7Days += tally;
      summary.last7DaysCostUSD += cost;
    }
    if (!(event.date() < todayStart)) {
      summary.today += tally;
      summary.todayCostUSD += cost;
    }
  }
  return summary;
}

std::vector<Metric> LocalLogSummaries::metrics(const LocalUsageSummary& summary) {
  if (summary.last7Days.totalTokens() == 0 && summary.last7Days.requests == 0) return {};
  auto row = [](ShownText::Literal label, const TokenTally& tally, MetricFigure figure) {
    Metric m;
    m.label = ShownText::literal(label);
    m.value = ShownText::clean(Fmt::tokens(tally.totalTokens()));
    std::string detail = tally.breakdown();
    if (!detail.empty()) m.detail = ShownText::clean(detail);
    m.isCredits = false;
    m.figure = figure;
    return m;
  };
  return {row("今日 Token（本机日志）", summary.today, MetricFigure::todayTokens),
          row("近 7 天 Token（本机日志）", summary.last7Days, MetricFigure::periodTokens)};
}

namespace {

using TurnList = std::vector<const DiagnosticTurn*>;

// The turns of the last 7 days, each key once, in date order (equal dates in log order).
TurnList weekTurns(const std::vector<DiagnosticTurn>& turns, Date weekStart) {
  TurnList kept;
  std::unordered_set<EventKey> keys;
  for (const auto& turn : turns) {
    if (turn.date < weekStart) continue;
    if (turn.key && !keys.insert(*turn.key).second) continue;
    kept.push_back(&turn);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const DiagnosticTurn* a, const DiagnosticTurn* b) { return a->date < b->date; });
  return kept;
}

// The turns of each model, by the model's shown name: counted by the name as logged, then each
// distinct name cleaned once.
std::map<ShownText, int> countModels(const TurnList& list) {
  std::unordered_map<std::string_view, int> logged;
  for (const auto* t : list) {
    if (t->model) ++logged[*t->model];
  }
  std::map<ShownText, int> counts;
  for (const auto& [name, n] : logged) {
    if (auto shown = ShownText::clean(name); !shown.empty()) counts[std::move(shown)] += n;
  }
  return counts;
}

// A logged name as shown text; absent when nothing of it is left to show.
std::optional<ShownText> shownName(const std::optional<std::string>& name) {
  auto shown = ShownText::clean(name);
  if (shown && shown->empty()) return std::nullopt;
  return shown;
}

// The mean of a measure over the turns (only over those where it is above 0 when
// `positiveOnly`); absent without such turns.
template <typename Value>
std::optional<double> mean(const TurnList& list, Value value, bool positiveOnly) {
  double sum = 0;
  std::size_t n = 0;
  for (const auto* t : list) {
    const std::int64_t v = value(*t);
    if (positiveOnly && v <= 0) continue;
    sum += static_cast<double>(v);
    ++n;
  }
  if (n == 0) return std::nullopt;
  return sum / static_cast<double>(n);
}

std::optional<double> thinkingRate(const TurnList& list) {
  if (list.empty()) return std::nullopt;
  const auto n = std::count_if(list.begin(), list.end(), [](const auto* t) { return t->hasThinking; });
  return static_cast<double>(n) / static_cast<double>(list.size());
}

// The cache hit rate of the long-context turns, and their number when `count` is given.
std::optional<double> hitRate(const TurnList& list, int* count) {
  constexpr std::int64_t kLong = 15000;
  double read = 0, context = 0;
  int n = 0;
  for (const auto* t : list) {
    if (t->contextTokens < kLong) continue;
    ++n;
    read += static_cast<double>(t->cacheReadTokens);
    context += static_cast<double>(t->contextTokens);
  }
  if (count) *count = n;
  if (!(context > 0)) return std::nullopt;
  return std::clamp(read / context, 0.0, 1.0);
}

// What the latest turns tell: the latest turn's fields, the recent peak context and the latest
// logged context window.
void describeLatest(const TurnList& kept, const TurnList& recent, SessionDiagnosticsSummary& s) {
  const DiagnosticTurn& latest = *kept.back();
  s.latestTurnAt = latest.date;
  s.latestProject = shownName(latest.projectName);
  s.latestModel = shownName(latest.model);
  s.latestEffort = shownName(latest.effort);
  s.latestContextTokens = latest.contextTokens;
  s.peakRecentContextTokens = latest.contextTokens;
  if (!recent.empty()) {
    s.peakRecentContextTokens = recent.front()->contextTokens;
    for (const auto* t : recent) s.peakRecentContextTokens = std::max(s.peakRecentContextTokens, t->contextTokens);
  }
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if ((*it)->contextWindow) {
      s.contextWindow = (*it)->contextWindow;
      break;
    }
  }
}

}  // namespace

SessionDiagnosticsSummary LocalLogSummaries::analyzeDiagnostics(
    const std::vector<DiagnosticTurn>& turns, Date now) {
  const Date weekStart = now - 604800.0;
  const Date dayStart = now - 86400.0;
  const TurnList kept = weekTurns(turns, weekStart);
  SessionDiagnosticsSummary s;
  if (kept.empty()) return s;
  TurnList recent;
  for (const auto* t : kept) {
    if (!(t->date < dayStart)) recent.push_back(t);
  }
  s.totalTurns7d = static_cast<int>(kept.size());
  s.recentTurns24h = static_cast<int>(recent.size());
  describeLatest(kept, recent, s);
  s.recentModelCounts = countModels(recent);
  s.baselineModelCounts = countModels(kept);
  const auto output = [](const DiagnosticTurn& t) { return t.outputTokens; };
  const auto reasoning = [](const DiagnosticTurn& t) { return t.reasoningTokens; };
  s.recentAvgOutput = mean(recent, output, false);
  s.baselineAvgOutput = mean(kept, output, false);
  s.recentAvgReasoning = mean(recent, reasoning, true);
  s.baselineAvgReasoning = mean(kept, reasoning, true);
  s.recentThinkingRate = thinkingRate(recent);
  s.baselineThinkingRate = thinkingRate(kept);
  s.recentCacheHitRate = hitRate(recent, &s.recentLongContextTurns);
  s.baselineCacheHitRate = hitRate(kept, nullptr);
  return s;
}

}  // namespace meterly
