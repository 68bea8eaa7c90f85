#pragma once

// Parsing one whole session log held in memory, as the scanner parses a file it reads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/logs/LocalUsageSummary.h"
#include "core/logs/SessionDiagnosticsSummary.h"
#include "core/logs/UsageEvent.h"

namespace meterly::LogFileParse {

struct ClaudeParse {
  std::vector<UsageEvent> events;
  std::vector<DiagnosticTurn> turns;
};

struct CodexParse {
  std::vector<UsageEvent> events;
  std::vector<DiagnosticTurn> turns;
  std::optional<LimitSnapshot> limits;  // the last record with a window
};

// Parsers of one whole file's bytes; lines longer than LocalLogScanner::kMaxLineBytes are
// skipped. A Claude Code line without a project of its own takes `projectName`.
ClaudeParse parseClaudeDetailed(std::string_view content, const std::string& sessionID,
                                const std::optional<std::string>& projectName);
CodexParse parseCodexDetailed(std::string_view content, const std::string& sessionID);

}  // namespace meterly::LogFileParse
