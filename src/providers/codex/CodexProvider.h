#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Date.h"
#include "core/model/ProviderSnapshot.h"
#include "core/util/Http.h"
#include "core/util/LooseJson.h"

// The quota source of the `codex` kind: the ChatGPT login of the Codex command-line tool, the
// ChatGPT backend's usage, accounts-check and reset-credit answers, and the local session logs.
namespace meterly::CodexProvider {

// The namespaced claim of the login's tokens that holds the plan and the subscription date.
inline constexpr std::string_view authClaimKey = "https://api.openai.com/auth";

// The login read from "auth.json".
struct AuthInfo {
  std::string accessToken;  // never empty
  std::optional<std::string> idToken;
  std::optional<std::string> accountID;
};

// What the token claims say.
struct JWTMetadata {
  std::optional<std::string> planType;
  std::optional<std::string> email;
  std::optional<Date> subscriptionUntil;
};

// The usage answer.
struct WhamResult {
  std::optional<ShownText> headline;
  std::optional<ShownText> planType;
  std::vector<QuotaWindow> windows;
  std::vector<Metric> metrics;
  std::optional<Date> subscriptionUntil;
  bool limitReached = false;
};

// The accounts-check answer.
struct AccountCheckResult {
  std::optional<Date> activeUntil;
  std::optional<bool> hasActiveSubscription;
  std::optional<ShownText> tier;
};

// The reset-credit answer.
struct ResetCreditsResult {
  std::int64_t availableCount = 1;  // at least 1
  std::optional<Date> earliestExpiresAt;
};

// What the card says about the membership.
struct MembershipResolution {
  std::vector<ExpiryInfo> expiries;  // none or one
  std::optional<Metric> noteMetric;
  bool membershipExpired = false;
};

// Where the three requests go and how long each may take.
struct Backend {
  std::string origin;  // scheme://host[:port], no trailing slash
  HttpSession session;
  double requestTimeout = 60;  // seconds, per request

  // The configured ChatGPT backend on the shared session.
  static Backend standard();
};

// Everything one fetch depends on, so that it can run against any home, backend and clock.
struct FetchOptions {
  std::string home;  // the Codex home folder
  Backend backend;
  Date now;
};

// $CODEX_HOME when set and not empty (a leading "~" is the user's home), else ~/.codex.
std::string codexHome();
// The same for a given home folder and environment.
std::string codexHome(const std::string& home, const std::map<std::string, std::string>& env);

// The snapshot of the codex kind for the current user, backend and time. Throws ProviderError.
ProviderSnapshot fetch();
ProviderSnapshot fetch(const FetchOptions& options);

// Reads "auth.json" of the home folder. Throws ProviderError::notConfigured.
AuthInfo loadAuth(const std::string& home);
// The login in the text of an "auth.json". Throws ProviderError::notConfigured.
AuthInfo parseAuth(std::string_view text);

// The claims of the two tokens, read without checking any signature. Never fails.
JWTMetadata parseJWTMetadata(const std::optional<std::string>& idToken,
                             const std::string& accessToken);

// A GET of `url` with the login's headers.
HttpRequest makeRequest(const std::string& url, const AuthInfo& auth, double timeout = 60);

// The two optional questions; a failure gives absent, and its text (the token masked, as in the
// usage's failure) in `failure` when given.
std::optional<AccountCheckResult> fetchAccountCheck(const AuthInfo& auth,
                                                    const Backend& backend = Backend::standard(),
                                                    std::optional<std::string>* failure = nullptr);
std::optional<ResetCreditsResult> fetchResetCredits(const AuthInfo& auth,
                                                    const Backend& backend = Backend::standard(),
                                                    std::optional<std::string>* failure = nullptr);

// Answer parsers: lenient, never throw.
WhamResult parseWham(const Json& object, Date now);
std::optional<AccountCheckResult> parseAccountCheck(const Json& object,
                                                    const std::optional<std::string>& accountID);
std::optional<ResetCreditsResult> parseResetCredits(const Json& object);

// Plans and membership.
std::string displayPlanName(std::string_view planID);
// "套餐：<display plan name> · <email>", either part alone, or absent without both.
std::optional<std::string> planHeadline(const std::optional<std::string>& planID,
                                        const std::optional<std::string>& email);
bool isPaidPlan(std::string_view planID);
MembershipResolution resolveMembership(const std::optional<WhamResult>& wham,
                                       const std::optional<AccountCheckResult>& accountCheck,
                                       const JWTMetadata& jwt, Date now);

}  // namespace meterly::CodexProvider
