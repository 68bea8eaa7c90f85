/*
 * Reads the Codex login, asks the ChatGPT backend for the usage, account and reset-credit answers
 * in parallel, and combines them with the local session logs into one codex snapshot. fetch drives
 * the flow. fetchOnline loads auth.json and issues the three requests, and the answer parsers turn
 * the replies into results. addAccountFacts then adds the plan, headline, reset cards and
 * membership. The local tallies always join the snapshot, and the local windows are used when the
 * backend gives none. A failed usage request becomes a ProviderError with the token masked and is
 * kept as the snapshot's message whenever anything else can be shown.
 */
#include "providers/codex/CodexProvider.h"

#include <cstdlib>
#include <future>
#include <utility>

#include "core/logs/LocalLogScanner.h"
#include "core/model/ProviderError.h"
#include "base/Ascii.h"
#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/util/Plausible.h"
#include "core/util/Jwt.h"
#include "core/util/Secrets.h"
#include "platform/Endpoints.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "providers/Providers.h"

namespace meterly::CodexProvider {

namespace {

// These paths are appended verbatim to the backend origin, which carries no trailing slash.
constexpr std::string_view usagePath = "/backend-api/wham/usage";
constexpr std::string_view accountCheckPath = "/backend-api/accounts/check/v4-2023-04-27";
constexpr std::string_view resetCreditsPath = "/backend-api/wham/rate-limit-reset-credits";

constexpr const char* missingLoginText =
    "未找到 ~/.codex/auth.json（请先安装 Codex CLI 并用 ChatGPT 账号登录）";
constexpr const char* apiKeyLoginText = "Codex 当前不是 ChatGPT 账号登录（API Key 模式没有订阅额度）";
constexpr const char* badTokenText =
    "~/.codex/auth.json 中的登录令牌含有控制字符，未发送（运行一次 codex login 重新登录）";
constexpr const char* badAccountText =
    "~/.codex/auth.json 中的 account_id 含有控制字符，未发送（运行一次 codex login 重新登录）";
// Used only when a request answers HTTP 401, for the usage request and the optional questions
// alike.
constexpr const char* expiredTokenText = "登录令牌已失效，运行一次 codex 即可刷新";

// Plain concatenation: the origin must not end with a slash, and each path begins with one.
std::string joined(std::string_view origin, std::string_view path) {
  std::string url(origin);
  url += path;
  return url;
}

// Turns whatever the usage request threw into the failure the snapshot reports, with every copy
// of the token masked, also one cut short at its end (an answer that echoes the token is
// shortened before it reaches us).
ProviderError recordedFailure(std::exception_ptr error, const std::string& token) {
  // Rethrowing the stored exception lets the catch clauses below classify it. A notConfigured
  // error keeps its kind, and every other error becomes failed.
  try {
    std::rethrow_exception(error);
  } catch (const ProviderError& providerError) {
    if (providerError.kind() == ProviderError::Kind::notConfigured) {
      return ProviderError::notConfigured(maskSecret(providerError.message(), token));
    }
    return ProviderError::failed(maskSecret(providerError.message(), token));
  } catch (const HTTPStatusError& statusError) {
    // A 401 replaces the server's text with the re-login hint, so no part of that answer is shown.
    if (statusError.code == 401) return ProviderError::failed(expiredTokenText);
    return ProviderError::failed(maskSecret(statusError.what(), token));
  } catch (const std::exception& other) {
    return ProviderError::failed(maskSecret(other.what(), token));
  } catch (...) {
    // A non-standard exception carries no text, so a fixed message is used.
    return ProviderError::failed("未知错误");
  }
}

// A window from the local log may be stale. If its reset time has passed, it shows as 0% used with
// no reset time; in either case a note marks it as a local snapshot.
QuotaWindow localWindow(QuotaWindow window, Date now) {
  if (window.resetsAt && *window.resetsAt < now) {
    window.usedPercent = 0;
    window.resetsAt.reset();
    window.note = ShownText::literal("窗口已重置（本地快照）");
  } else {
    window.note = ShownText::literal("本地快照");
  }
  return window;
}

}  // namespace

Backend Backend::standard() {
  // Uses the endpoint table's chatgptBackend origin, the shared session and a 60-second time-out
  // per request.
  return Backend{Endpoints::origin("chatgptBackend"), HTTP::shared(), 60};
}

std::string codexHome() {
  // Only CODEX_HOME is copied into the map, so the overload sees just that one variable of the
  // real environment.
  const char* value = std::getenv("CODEX_HOME");
  std::map<std::string, std::string> env;
  if (value != nullptr) env["CODEX_HOME"] = value;
  return codexHome(Paths::home(), env);
}

std::string codexHome(const std::string& home, const std::map<std::string, std::string>& env) {
  const auto it = env.find("CODEX_HOME");
  // An empty CODEX_HOME counts as unset; a set one is tilde-expanded against the given home.
  if (it != env.end() && !it->second.empty()) return Paths::expandTilde(it->second, home);
  return Paths::joinPath(home, ".codex");
}

AuthInfo loadAuth(const std::string& home) {
  const std::optional<std::string> content =
      Files::readRegularFile(Paths::joinPath(home, "auth.json"));
  // When the file cannot be read as a regular file, the missing-login message is thrown, the same
  // as for a malformed file.
  if (!content) throw ProviderError::notConfigured(missingLoginText);
  return parseAuth(*content);
}

AuthInfo parseAuth(std::string_view text) {
  const std::optional<Json> root = parseJson(text);
  // Unparsable JSON or a non-object root is reported the same way as a missing file.
  if (!root || !root->is_object()) throw ProviderError::notConfigured(missingLoginText);

  const Json* tokens = member(*root, "tokens");
  // A missing tokens object or an empty access token is taken as API-key mode, which has no
  // subscription quota.
  if (tokens == nullptr || !tokens->is_object()) throw ProviderError::notConfigured(apiKeyLoginText);
  std::optional<std::string> accessToken = str(*tokens, "access_token");
  if (!accessToken || accessToken->empty()) throw ProviderError::notConfigured(apiKeyLoginText);

  AuthInfo auth;
  auth.accessToken = std::move(*accessToken);
  auth.idToken = str(*tokens, "id_token");
  auth.accountID = str(*tokens, "account_id");
  // Both go into request headers: a value that could split or end a header is never sent.
  if (hasControlCharacter(auth.accessToken)) throw ProviderError::notConfigured(badTokenText);
  // The ID token is not checked here, since makeRequest never sends it; it is only decoded
  // locally.
  if (auth.accountID && hasControlCharacter(*auth.accountID)) {
    throw ProviderError::notConfigured(badAccountText);
  }
  return auth;
}

JWTMetadata parseJWTMetadata(const std::optional<std::string>& idToken,
                             const std::string& accessToken) {
  // The claims are decoded without verification, and an unreadable token gives absent claims
  // rather than an error.
  const std::optional<Json> idClaims =
      idToken ? JWT::decodePayload(std::string_view(*idToken)) : std::nullopt;
  const std::optional<Json> accessClaims = JWT::decodePayload(std::string_view(accessToken));

  auto authClaim = [](const std::optional<Json>& claims) -> const Json* {
    if (!claims) return nullptr;
    const Json* claim = member(*claims, authClaimKey);
    return claim != nullptr && claim->is_object() ? claim : nullptr;
  };
  // The ID token's auth claim is preferred; the access token's is used only when the ID token has
  // none or it is not an object.
  const Json* claim = authClaim(idClaims);
  if (claim == nullptr) claim = authClaim(accessClaims);

  JWTMetadata metadata;
  if (claim != nullptr) {
    metadata.planType = shownStr(*claim, "chatgpt_plan_type");
    metadata.subscriptionUntil =
        DateUtil::parseFlexible(member(*claim, "chatgpt_subscription_active_until"));
  }
  // The email is looked up at the top level of each token, independently of which token supplied
  // the auth claim.
  if (idClaims) metadata.email = shownStr(*idClaims, "email");
  if (!metadata.email && accessClaims) metadata.email = shownStr(*accessClaims, "email");
  return metadata;
}

HttpRequest makeRequest(const std::string& url, const AuthInfo& auth, double timeout) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.timeoutSeconds = timeout;
  request.headers.emplace_back("Authorization", "Bearer " + auth.accessToken);
  // The account header is added only when auth.json has an account_id; parseAuth has already
  // rejected control characters in both header values.
  if (auth.accountID) request.headers.emplace_back("ChatGPT-Account-Id", *auth.accountID);
  request.headers.emplace_back("Accept", "application/json");
  request.headers.emplace_back("User-Agent", "codex_cli_rs (Meterly)");
  return request;
}

namespace {

// Why an optional question said nothing, every copy of the token masked.
std::string failureText(std::exception_ptr error, const std::string& token) {
  // Applies the same masking and 401 rule as the usage failure, reduced to its text.
  return recordedFailure(std::move(error), token).message();
}

}  // namespace

std::optional<AccountCheckResult> fetchAccountCheck(const AuthInfo& auth, const Backend& backend,
                                                    std::optional<std::string>* failure) {
  // Every failure, whether from transport, status or parsing, becomes absent; the caller learns
  // why only through failure.
  try {
    const Json answer = HTTP::json(
        makeRequest(joined(backend.origin, accountCheckPath), auth, backend.requestTimeout),
        backend.session);
    return parseAccountCheck(answer, auth.accountID);
  } catch (...) {
    if (failure != nullptr) *failure = failureText(std::current_exception(), auth.accessToken);
    return std::nullopt;
  }
}

std::optional<ResetCreditsResult> fetchResetCredits(const AuthInfo& auth, const Backend& backend,
                                                    std::optional<std::string>* failure) {
  try {
    const Json answer = HTTP::json(
        makeRequest(joined(backend.origin, resetCreditsPath), auth, backend.requestTimeout),
        backend.session);
    return parseResetCredits(answer);
  } catch (...) {
    if (failure != nullptr) *failure = failureText(std::current_exception(), auth.accessToken);
    return std::nullopt;
  }
}

// Runs against the real Codex home, the configured backend and the current clock.
ProviderSnapshot fetch() { return fetch(FetchOptions{codexHome(), Backend::standard(), Date::now()}); }

namespace {

// What the backend said, or why it said nothing.
struct OnlineAnswers {
  // Set when the login cannot be read or when the usage request fails; the two optional questions
  // never set it.
  std::optional<ProviderError> failure;
  std::optional<JWTMetadata> claims;
  std::optional<WhamResult> wham;
  std::optional<AccountCheckResult> accountCheck;
  std::optional<ResetCreditsResult> resetCredits;
};

// Reads the login and asks the usage, the account check and the reset credits at once. Without
// a usage answer the other two are waited for and left out.
OnlineAnswers fetchOnline(const FetchOptions& options) {
  OnlineAnswers online;
  std::optional<AuthInfo> auth;
  try {
    auth = loadAuth(options.home);
  } catch (const ProviderError& error) {
    // A login failure returns at once, with no requests made and no claims.
    online.failure = error;
  }
  if (!auth) return online;

  online.claims = parseJWTMetadata(auth->idToken, auth->accessToken);
  const Backend& backend = options.backend;
  const AuthInfo& login = *auth;
  // The tasks capture backend and login by reference, so all three must finish before this
  // function returns; both branches below wait for each of them.
  auto usageTask = std::async(std::launch::async, [&backend, &login] {
    return HTTP::json(
        makeRequest(joined(backend.origin, usagePath), login, backend.requestTimeout),
        backend.session);
  });
  auto accountTask =
      std::async(std::launch::async, [&backend, &login] { return fetchAccountCheck(login, backend); });
  auto creditsTask =
      std::async(std::launch::async, [&backend, &login] { return fetchResetCredits(login, backend); });

  std::optional<Json> usageAnswer;
  try {
    // get rethrows whatever the usage request threw, and it is recorded with the token masked.
    usageAnswer = usageTask.get();
  } catch (...) {
    online.failure = recordedFailure(std::current_exception(), login.accessToken);
  }

  if (usageAnswer) {
    online.wham = parseWham(*usageAnswer, options.now);
    // These two calls do not throw, since fetchAccountCheck and fetchResetCredits catch everything
    // themselves.
    online.accountCheck = accountTask.get();
    online.resetCredits = creditsTask.get();
  } else {
    // The other two answers mean nothing without the usage; each ends within its own time-out.
    accountTask.wait();
    creditsTask.wait();
  }
  return online;
}

// The reset cards, the plan, the headline from the login and the membership's expiry.
void addAccountFacts(ProviderSnapshot& snapshot, const OnlineAnswers& online, Date now) {
  const auto& claims = online.claims;
  const auto& wham = online.wham;
  const auto& accountCheck = online.accountCheck;
  const auto& resetCredits = online.resetCredits;
  // The reset-card note appears only for at least one card; parseResetCredits already turns a
  // count of zero into absent.
  if (resetCredits && resetCredits->availableCount >= 1) {
    Metric note;
    note.label = ShownText::literal("官方重置卡");
    note.value = ShownText::clean("可用 " + std::to_string(resetCredits->availableCount) + " 张");
    // A time no one could mean is left out, as a missing one is.
    if (const auto expires = Plausible::date(resetCredits->earliestExpiresAt, now)) {
      note.detail = ShownText::clean("最早过期：" + Fmt::expiry(*expires, true, now).dateText);
    }
    snapshot.accountNotes.push_back(std::move(note));
  }

  // The plan is taken in this order: the usage answer, the account-check tier, then the token's
  // claim.
  if (wham && wham->planType) {
    snapshot.planType = wham->planType;
  } else if (accountCheck && accountCheck->tier) {
    snapshot.planType = accountCheck->tier;
  } else if (claims && claims->planType) {
    snapshot.planType = ShownText::clean(claims->planType);
  }

  // Claims are absent only when the login could not be read, and then no headline or membership is
  // derived.
  if (!claims) return;
  // The usage answer's headline wins; otherwise the account-check tier, or else the token's plan,
  // is paired with the token's email.
  if (!snapshot.headline) {
    std::optional<std::string> plan = accountCheck ? accountCheck->tier : std::nullopt;
    if (!plan) plan = claims->planType;
    snapshot.headline = ShownText::clean(planHeadline(plan, claims->email));
  }

  // The membership result replaces any expiries, and its note is placed first among the account
  // notes, ahead of the reset-card note.
  MembershipResolution membership = resolveMembership(wham, accountCheck, *claims, now);
  snapshot.expiries = std::move(membership.expiries);
  snapshot.membershipExpired = membership.membershipExpired;
  if (membership.noteMetric) {
    snapshot.accountNotes.insert(snapshot.accountNotes.begin(), std::move(*membership.noteMetric));
  }
}

}  // namespace

ProviderSnapshot fetch(const FetchOptions& options) {
  const Date now = options.now;
  ProviderSnapshot snapshot;
  snapshot.kind = ProviderKind::codex;
  // The state starts as ok, because the function either returns a showable snapshot or throws.
  snapshot.state = SnapshotState::ok;
  snapshot.updatedAt = now;

  const OnlineAnswers online = fetchOnline(options);
  if (online.wham) {
    snapshot.headline = online.wham->headline;
    snapshot.windows = online.wham->windows;
    snapshot.metrics = online.wham->metrics;
    snapshot.limitReached = online.wham->limitReached;
  }
  addAccountFacts(snapshot, online, now);

  // The local log scan runs on every fetch; its limits are used only when the backend gave no
  // windows.
  auto [summary, limits] = LocalLogScanner::shared().codexSummary(options.home, now);

  // Without windows from the backend, those of the last session log stand in.
  const bool onlineWindows = online.wham && !online.wham->windows.empty();
  // Online windows take precedence. Local ones replace the list only when the usage answer was
  // missing or had no windows, and each passes through localWindow.
  if (!onlineWindows && limits) {
    snapshot.windows.clear();
    for (const QuotaWindow& window : limits->windows) {
      snapshot.windows.push_back(localWindow(window, now));
    }
  }

  const bool hasLocalActivity = Providers::addLocalUsage(snapshot, summary);

  // Any showable content returns the snapshot, with an online failure kept as its message; e.g. a
  // 401 alongside local activity shows the re-login hint.
  if (!snapshot.windows.empty() || hasLocalActivity) {
    if (online.failure)
      snapshot.message = ShownText::clean("额度获取失败：" + online.failure->message());
    return snapshot;
  }
  // With nothing to show, the online failure is thrown as it is, and otherwise a generic no-data
  // error.
  if (online.failure) throw *online.failure;
  throw ProviderError::failed("没有可显示的数据");
}

}  // namespace meterly::CodexProvider
