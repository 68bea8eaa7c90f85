/*
 * Shared gtest fixture for the provider tests. Each test gets a temporary home holding a login
 * whose id token says plus until claimsUntil, and a loopback server on which serveAll installs a
 * healthy backend. options() points the fetch at that home, that server and the fixed now, and
 * fetchError turns the expected exception into a value.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model/ProviderError.h"
#include "providers/codex/CodexFixtures.h"
#include "providers/codex/CodexProvider.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

namespace meterly::test::codex {

using CannedResponse = test::CannedResponse;
using namespace CodexProvider;

constexpr double hour = 3600;
constexpr double day = 86400;

// The paths the provider requests; handlers are registered on these.
constexpr const char* usagePath = "/backend-api/wham/usage";
constexpr const char* accountsPath = "/backend-api/accounts/check/v4-2023-04-27";
constexpr const char* creditsPath = "/backend-api/wham/rate-limit-reset-credits";

// Expected message texts, compared exactly by the tests.
constexpr const char* missingLogin =
    "未找到 ~/.codex/auth.json（请先安装 Codex CLI 并用 ChatGPT 账号登录）";
constexpr const char* apiKeyLogin = "Codex 当前不是 ChatGPT 账号登录（API Key 模式没有订阅额度）";
constexpr const char* expiredToken = "登录令牌已失效，运行一次 codex 即可刷新";

// A temporary home with a ChatGPT login and a loopback stand-in for the backend.
class CodexProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The id token carries plan plus and an ISO date. The access token claims free and another
    // e-mail, so a test can tell which token's claims were used.
    idToken = unsignedJwt(loginClaims("plus", "dev@example.com", DateUtil::iso8601UTC(claimsUntil)));
    accessToken = unsignedJwt({{"exp", now.seconds + day},
                               {authClaim, {{"chatgpt_plan_type", "free"}}},
                               {"email", "access@example.com"}});
    writeAuth(authFile(idToken, accessToken));
  }

  // Written readable by the owner only (0600).
  void writeAuth(const std::string& content) { home.writeFile(".codex/auth.json", content, 0600); }

  // The answers of a healthy backend.
  void serveAll() {
    server.get(usagePath, CannedResponse::json(usageAnswer()));
    // The accounts date is an hour after claimsUntil, so an expiry equal to membershipUntil shows
    // that the accounts check was used.
    server.get(accountsPath, CannedResponse::json(accountsAnswer(membershipUntil.seconds)));
    // There are two available credits, one expiring in 3 days as ISO text and one in 9 days as
    // seconds, plus a used one; available_count is 0.
    server.get(creditsPath,
               CannedResponse::json(resetCreditsAnswer(
                   0, {{{"status", "available"}, {"expires_at", DateUtil::iso8601UTC(now + 3 * day)}},
                       {{"status", "available"}, {"expires_at", (now + 9 * day).seconds}},
                       {{"status", "used"}, {"expires_at", (now + day).seconds}}})));
  }

  // A session log whose rate-limit record resets at `primaryResetsAt`.
  void writeSessionLog(Date primaryResetsAt) {
    // The log is stamped an hour before now, with 64% and 21% used in its two windows.
    home.writeFile(".codex/sessions/2026/12/14/rollout-2026-12-14T08-00-00-test.jsonl",
                   sessionLog(now - hour, 64, primaryResetsAt.seconds, 21));
  }

  // Each request may take `timeout` seconds.
  FetchOptions options(double timeout = 5) const {
    // The same timeout goes to both session limits and to the backend.
    HttpSession session;
    session.requestTimeout = timeout;
    session.resourceTimeout = timeout;
    return FetchOptions{home.codexHome(), Backend{server.origin(), session, timeout}, now};
  }

  // The failure a fetch throws.
  ProviderError fetchError(const FetchOptions& fetchOptions) const {
    try {
      fetch(fetchOptions);
    } catch (const ProviderError& error) {
      return error;
    }
    // If nothing was thrown, the test is marked failed and a placeholder error is returned so the
    // caller can go on.
    ADD_FAILURE() << "the fetch did not fail";
    return ProviderError::failed("");
  }

  TempHome home;
  LoopbackServer server;
  // Whole seconds near the real clock: the log files written here count as recent.
  const Date now{std::floor(Date::now().seconds)};
  // Twenty days ahead, so the claims alone leave the membership active.
  const Date claimsUntil = now + 20 * day;
  const Date membershipUntil = now + 20 * day + hour;
  std::string idToken;
  std::string accessToken;
};

inline std::vector<std::string> titles(const std::vector<QuotaWindow>& windows) {
  std::vector<std::string> result;
  for (const QuotaWindow& window : windows) result.push_back(window.title);
  return result;
}

}  // namespace meterly::test::codex
