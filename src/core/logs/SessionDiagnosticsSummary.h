#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/ShownText.h"
#include "core/logs/UsageEvent.h"
#include "core/model/Date.h"

namespace meterly {

// One model turn of a session, as the session statistics see it. Its names are as logged; the
// summary makes shown texts of them, once per name.
struct DiagnosticTurn {
  Date date;
  std::optional<EventKey> key;     // de-duplication key (Claude Code only)
  std::string sessionID;           // the log file's name without its extension
  std::optional<std::string> projectName;
  std::optional<std::string> model;
  std::optional<std::string> effort;
  std::int64_t contextTokens = 0;
  std::optional<std::int64_t> contextWindow;
  std::int64_t cacheReadTokens = 0;
  std::int64_t outputTokens = 0;
  std::int64_t reasoningTokens = 0;
  bool hasThinking = false;

  bool operator==(const DiagnosticTurn&) const = default;
};

// Statistics of one tool's sessions: the last 24 hours ("recent") against the last 7 days
// ("baseline", the recent turns included). A default-built value is the empty summary. The
// names are shown texts: cleaned and bounded; turns of names that clean to the same text count
// together.
struct SessionDiagnosticsSummary {
  int totalTurns7d = 0;
  int recentTurns24h = 0;
  std::optional<Date> latestTurnAt;
  std::optional<ShownText> latestProject;
  std::optional<ShownText> latestModel;
  std::optional<ShownText> latestEffort;
  std::int64_t latestContextTokens = 0;
  std::int64_t peakRecentContextTokens = 0;
  std::optional<std::int64_t> contextWindow;
  std::map<ShownText, int> recentModelCounts;
  std::map<ShownText, int> baselineModelCounts;
  std::optional<double> recentAvgOutput;
  std::optional<double> baselineAvgOutput;
  std::optional<double> recentAvgReasoning;
  std::optional<double> baselineAvgReasoning;
  std::optional<double> recentThinkingRate;
  std::optional<double> baselineThinkingRate;
  int recentLongContextTurns = 0;
  std::optional<double> recentCacheHitRate;
  std::optional<double> baselineCacheHitRate;

  bool operator==(const SessionDiagnosticsSummary&) const = default;
};

}  // namespace meterly
