#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/logs/TokenDetailReport.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/logs/UsageEvent.h"
#include "core/model/ProviderSnapshot.h"
#include "core/model/TokenTally.h"
#include "core/util/Http.h"

namespace meterly::AnthropicAPIProvider {

// The organisation's month-to-date usage and cost through the Admin API, at the origin
// Endpoints::origin("anthropicApi"). `budget` is US dollars a month, 0 (or less, or NaN) for
// none. Throws ProviderError (not configured without a usable key), HTTPStatusError or
// TransportError; the key never appears in what it throws.
ProviderSnapshot fetch(const std::optional<std::string>& key, double budget, Date now);

// The same with the report downloads run under `paging` (tests pass short time-outs).
ProviderSnapshot fetch(const std::optional<std::string>& key, double budget, Date now,
                       const HTTP::PagingOptions& paging);

// Readers of the downloaded report pages. Pure: they never throw, and missing or malformed
// parts of a page count as zero or are skipped.

// (month tally, today tally) of the usage pages; a bucket counts for today when it starts at or
// after `todayStart`.
std::pair<TokenTally, TokenTally> usageTallies(const std::vector<Json>& usagePages,
                                               Date todayStart);
// The month's cost in US dollars (the reports give cents).
double sumCosts(const std::vector<Json>& costPages);
// One event per usage result with tokens, dated at its bucket's start.
std::vector<UsageEvent> usageEvents(const std::vector<Json>& usagePages);
// US dollars per UTC day ("yyyy-MM-dd").
TokenUsageAnalytics::DailyCosts dailyCostsUTC(const std::vector<Json>& costPages);
// The day / week / month report of the source, in UTC days, with the billed costs.
TokenDetailReport buildTokenDetail(const std::vector<Json>& usagePages,
                                   const std::vector<Json>& costPages, double monthCostUSD,
                                   Date now);

}  // namespace meterly::AnthropicAPIProvider
