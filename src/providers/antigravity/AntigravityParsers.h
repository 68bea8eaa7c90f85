#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/ProviderSnapshot.h"
#include "core/util/LooseJson.h"

// Readers of the Antigravity language server's answers. They never fail: a member that is
// missing or of an unexpected type counts as absent.
namespace meterly::AntigravityProvider {

struct QuotaSummary {
  std::vector<QuotaWindow> windows;
  std::optional<ShownText> tier;
};

struct UserStatus {
  std::optional<ShownText> headline;
  std::optional<ShownText> planType;
  std::vector<ExpiryInfo> expiries;
  std::vector<QuotaWindow> windows;
  std::vector<Metric> metrics;
};

// The answer of "RetrieveUserQuotaSummary" (optionally wrapped in "response").
QuotaSummary parseQuotaSummary(const Json& answer);

// The answer of "GetUserStatus" (optionally wrapped in "userStatus").
UserStatus parseUserStatus(const Json& answer);

// An array of model configurations, as in "clientModelConfigs"; anything else gives none.
std::vector<QuotaWindow> parseModelConfigs(const Json& configs);

// Display names.
std::string shortGroupName(const std::string& name);  // "Gemini", "Claude / GPT" or the name
std::string formatBucketWindow(const std::optional<std::string>& displayName,
                               const std::string& window);  // "5 小时窗口", "每周", "每日", ...
std::string formatTierName(const std::string& tier);  // "Google AI Ultra", "Google AI Pro", ...

}  // namespace meterly::AntigravityProvider
