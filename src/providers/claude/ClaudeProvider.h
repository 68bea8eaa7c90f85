#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/logs/LocalLogScanner.h"
#include "core/model/ProviderSnapshot.h"
#include "core/util/Http.h"
#include "core/util/LooseJson.h"
#include "platform/Endpoints.h"
#include "providers/claude/ClaudeCredentials.h"

// The quota source of the `claude` kind: the Claude Code login, the Anthropic OAuth usage
// endpoint and the local Claude Code session logs.
namespace meterly::ClaudeProvider {

// The name of the API origin in the endpoint table.
inline constexpr Endpoints::Name endpointName = "anthropicApi";
inline constexpr const char* usagePath = "/api/oauth/usage";

// What one fetch reads; the defaults read this machine and the real endpoint.
struct FetchOptions {
  Date now = Date::now();
  // The login; default loadCredentials().
  std::function<Credentials()> credentials;
  // Today's and the last 7 days' local tallies; default the shared session-log scanner.
  std::function<LocalUsageSummary(Date now)> localSummary;
  // Scheme and host of the usage request; default the endpoint table's entry.
  std::optional<std::string> origin;
  HttpSession session = HTTP::shared();
  double requestTimeout = 60;
};

// One snapshot of kind claude. Online failures are kept as the snapshot's message while local
// tallies are shown; throws ProviderError when there is nothing to show at all.
ProviderSnapshot fetch(const FetchOptions& options);
ProviderSnapshot fetch();

// The usage windows of the answer's top-level object: the five known windows in a fixed order,
// then any other window object by key, then the monthly extra usage when it is enabled.
std::vector<QuotaWindow> parseOAuthUsage(const Json& answer);

// The membership end of the answer ("subscription_expires_at", "active_until",
// "current_period_end", the first readable one).
std::optional<Date> membershipDate(const Json& answer);

// "套餐：Max (20x)" from the subscription type and the rate-limit tier; absent without a type.
std::optional<std::string> planHeadline(const Credentials& credentials);

}  // namespace meterly::ClaudeProvider
