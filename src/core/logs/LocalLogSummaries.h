#pragma once

// The summaries the scanner's callers read: today and 7-day tallies with their cost, the two
// metric rows, and the session statistics.

#include <optional>
#include <vector>

#include "core/logs/LocalUsageSummary.h"
#include "core/logs/SessionDiagnosticsSummary.h"
#include "core/logs/UsageEvent.h"
#include "core/model/Date.h"
#include "core/model/ProviderKind.h"
#include "core/model/ProviderSnapshot.h"

namespace meterly::LocalLogSummaries {

// Sums the events into today's and the 7-day tallies; without a vendor the costs stay 0.
LocalUsageSummary summarize(const std::vector<UsageEvent>& events, Date now,
                            std::optional<Vendor> vendor);
// The two metric rows "今日 Token（本机日志）" and "近 7 天 Token（本机日志）" (the figures
// todayTokens and periodTokens), or none.
std::vector<Metric> metrics(const LocalUsageSummary& summary);
SessionDiagnosticsSummary analyzeDiagnostics(const std::vector<DiagnosticTurn>& turns, Date now);

}  // namespace meterly::LocalLogSummaries
