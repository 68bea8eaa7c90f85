/*
 * Builders for token-report test data. Small helpers fill chart buckets, per-model breakdowns and
 * period reports field by field. `event` places a usage event some hours before a given `now`. The
 * month generators build event lists with fixed tallies, so tests can check sums and bucketing
 * against known numbers. `adminReport` passes such events, two daily costs and a month-to-date
 * cost through `TokenUsageAnalytics::makeDetailReport` on a UTC calendar, so its result depends
 * only on the `now` passed in.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PanelFixtures.h"
#include "core/logs/TokenDetailReport.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/logs/UsageEvent.h"
#include "support/FixedClock.h"

namespace meterly::test {

// A chart bucket with a token total (all input), a cost and segments of (colour index, tokens, cost).
inline TokenChartBucket bucket(std::string label, std::int64_t tokens, double cost = 0,
                               std::vector<std::tuple<int, std::int64_t, double>> segments = {}) {
  TokenChartBucket b;
  b.id = label;
  b.label = label;
  b.fullLabel = "全 " + label;
  // The whole total goes to the first tally field, and the fifth (requests, as in `model`) is 1
  // only for a positive total, so bucket("x", 0) has zero requests.
  b.tally = TokenTally{tokens, 0, 0, 0, tokens > 0 ? 1 : 0};
  b.estimatedCostUSD = cost;
  for (const auto& [index, segmentTokens, segmentCost] : segments) {
    PillarixSegment s;
    // Segment ids join the label and colour index, e.g. "x-2", so two segments of one bucket with
    // the same index share an id.
    s.id = label + "-" + std::to_string(index);
    s.modelID = "m" + std::to_string(index);
    s.displayName = "M" + std::to_string(index);
    s.colorIndex = index;
    s.tokens = segmentTokens;
    s.costUSD = segmentCost;
    b.segments.push_back(s);
  }
  return b;
}

inline TokenModelBreakdown model(std::string id, std::int64_t tokens, double cost, int colorIndex,
                                 std::int64_t requests = 0) {
  TokenModelBreakdown m;
  m.id = id;
  m.rawModel = id;
  m.displayName = id;
  m.tally = TokenTally{tokens, 0, 0, 0, requests};
  m.estimatedCostUSD = cost;
  m.colorIndex = colorIndex;
  return m;
}

inline TokenPeriodReport periodWith(TokenPeriod period, TokenTally total, int active = 0) {
  TokenPeriodReport p;
  p.period = period;
  p.totalTally = total;
  p.activeBucketCount = active;
  return p;
}

// One usage event `hoursAgo` before `now`.
inline UsageEvent event(Date now, double hoursAgo, const char* modelName, TokenTally tally,
                        std::optional<std::string> key = std::nullopt) {
  return UsageEvent(now - hoursAgo * kHour, tally, key, SharedName(modelName));
}

// A month of Codex use: today in the morning hours, every second day before, three models.
inline std::vector<UsageEvent> codexMonth(Date now) {
  std::vector<UsageEvent> events;
  const double todayHours[] = {11.2, 10.5, 9.1, 8.4, 8.1, 3.0, 2.5};
  for (double h : todayHours) {
    events.push_back(event(now, h, "gpt-5-codex", TokenTally{42000, 3800, 180000, 0, 3}));
  }
  events.push_back(event(now, 9.5, "gpt-5", TokenTally{9000, 2100, 20000, 0, 1}));
  events.push_back(event(now, 2.6, "gpt-5-mini", TokenTally{3000, 900, 0, 0, 2}));
  // Odd days 1 to 29 give 15 events, and scale = 1 + day % 5 varies their input; day 3 gives 60000
  // * 4 = 240000 tokens.
  for (int day = 1; day < 30; day += 2) {
    const double scale = 1.0 + (day % 5);
    events.push_back(event(now, day * 24.0 + 1, "gpt-5-codex",
                           TokenTally{static_cast<std::int64_t>(60000 * scale), 5000, 250000, 0, 6}));
    // Among odd days only 3, 9, 15, 21 and 27 pass, adding five events.
    if (day % 3 == 0) {
      events.push_back(event(now, day * 24.0 + 2, "gpt-5", TokenTally{20000, 6000, 40000, 0, 2}));
    }
  }
  return events;
}

// The Claude Code logs of the same month, with cache writes.
inline std::vector<UsageEvent> claudeMonth(Date now) {
  std::vector<UsageEvent> events;
  // Days 0, 3, …, 27 are ten days with two events each.
  for (int day = 0; day < 30; day += 3) {
    events.push_back(event(now, day * 24.0 + 1.5, "claude-sonnet-4-5-20250929",
                           TokenTally{1200, 8000, 400000, 30000, 5}));
    events.push_back(event(now, day * 24.0 + 4, "claude-opus-4-1", TokenTally{300, 2500, 90000, 12000, 1}));
  }
  events.push_back(event(now, 30, "unknown", TokenTally{100, 50, 0, 0, 1}));
  return events;
}

// The Admin API's report: UTC days, billed daily costs and a month-to-date cost.
inline TokenDetailReport adminReport(Date now) {
  std::vector<UsageEvent> events;
  for (int day = 0; day < 12; ++day) {
    // Twelve events, one each for days 0 to 11, two hours back into that day.
    events.push_back(event(now, day * 24.0 + 2, "claude-sonnet-4-5", TokenTally{50000, 20000, 300000, 40000, 30}));
  }
  TokenUsageAnalytics::DailyCosts costs;
  // Only two days carry a billed cost; 48.5 is passed separately as the month-to-date total.
  costs["2026-03-13"] = 4.25;
  costs["2026-03-12"] = 3.10;
  return TokenUsageAnalytics::makeDetailReport(events, Vendor::claude, ProviderKind::anthropicAPI,
                                               "Anthropic API 账单", now, Calendar::utc(), costs, 48.5);
}

}  // namespace meterly::test
