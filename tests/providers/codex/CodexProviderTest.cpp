/*
 * End-to-end tests of the Codex fetch against a loopback backend. They cover which login files are
 * refused before anything is sent, what each usage failure turns into, and how the accounts-check
 * and reset-credit requests may fail without spoiling the snapshot. They also cover where the
 * headline, plan and expiry come from, and how the home folder and token claims are resolved. Most
 * tests start from the fixture's login, call serveAll, then replace single answers with
 * server.get, so every other route keeps its healthy answer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "core/util/Fmt.h"
#include "providers/codex/CodexProviderFixture.h"

namespace meterly {
namespace {

using namespace test::codex;
using test::TempHome;
using namespace std::chrono_literals;

// With a healthy backend and no session log, every field comes from the three answers and none
// from local tallies.
TEST_F(CodexProviderTest, HealthyBackendGivesTheWholeSnapshot) {
  serveAll();
  const ProviderSnapshot snapshot = fetch(options());

  EXPECT_EQ(snapshot.kind, ProviderKind::codex);
  EXPECT_EQ(snapshot.state, SnapshotState::ok);
  EXPECT_EQ(snapshot.message, std::nullopt);
  EXPECT_EQ(snapshot.updatedAt, now);
  EXPECT_EQ(snapshot.headline, "套餐：Plus · dev@example.com");
  EXPECT_EQ(snapshot.planType, "plus");
  EXPECT_FALSE(snapshot.limitReached);
  EXPECT_FALSE(snapshot.membershipExpired);

  EXPECT_EQ(titles(snapshot.windows),
            (std::vector<std::string>{"5 小时窗口", "每周", "代码审查 · 每周"}));
  EXPECT_DOUBLE_EQ(snapshot.windows[0].usedPercent, 42.5);
  // reset_after_seconds 7230 is counted from now.
  EXPECT_EQ(snapshot.windows[0].resetsAt, now + 7230);
  EXPECT_DOUBLE_EQ(snapshot.windows[2].usedPercent, 3);
  EXPECT_EQ(snapshot.windows[0].note, std::nullopt);

  ASSERT_EQ(snapshot.metrics.size(), 1u);
  EXPECT_EQ(snapshot.metrics[0].label, "Credits 余额");
  // The balance arrives as the text "12.5" and is shown with two decimals.
  EXPECT_EQ(snapshot.metrics[0].value, "12.50");
  EXPECT_TRUE(snapshot.metrics[0].isCredits);

  ASSERT_EQ(snapshot.expiries.size(), 1u);
  EXPECT_EQ(snapshot.expiries[0].label, "套餐到期");
  // The expiry is membershipUntil, not claimsUntil, because the accounts-check date wins.
  EXPECT_EQ(snapshot.expiries[0].date, membershipUntil);
  EXPECT_EQ(snapshot.expiries[0].kind, ExpiryKind::membership);

  ASSERT_EQ(snapshot.accountNotes.size(), 1u);
  EXPECT_EQ(snapshot.accountNotes[0].label, "官方重置卡");
  // Two credits have status available. The used one is not counted, even though available_count is
  // 0, and the earlier date, three days ahead, is the one shown.
  EXPECT_EQ(snapshot.accountNotes[0].value, "可用 2 张");
  EXPECT_EQ(snapshot.accountNotes[0].detail,
            "最早过期：" + Fmt::expiry(now + 3 * day, true, now).dateText);
  EXPECT_EQ(snapshot.todayTokens, std::nullopt);
  EXPECT_EQ(snapshot.periodTokens, std::nullopt);
}

// Each of the three routes gets exactly one GET. It carries the access token (not the id token),
// the account id from auth.json, and fixed Accept and User-Agent headers.
TEST_F(CodexProviderTest, EveryRequestCarriesTheLoginHeaders) {
  serveAll();
  fetch(options());
  for (const char* path : {usagePath, accountsPath, creditsPath}) {
    const auto requests = server.requests(path);
    ASSERT_EQ(requests.size(), 1u) << path;
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + accessToken) << path;
    EXPECT_EQ(requests[0].header("ChatGPT-Account-Id"), "acct-1") << path;
    EXPECT_EQ(requests[0].header("Accept"), "application/json") << path;
    EXPECT_EQ(requests[0].header("User-Agent"), "codex_cli_rs (Meterly)") << path;
  }
}

TEST_F(CodexProviderTest, LoginWithoutAccountIdSendsNoAccountHeader) {
  writeAuth(R"({"tokens": {"access_token": ")" + accessToken + R"("}})");
  serveAll();
  const ProviderSnapshot snapshot = fetch(options());
  EXPECT_EQ(server.requests(usagePath).at(0).header("ChatGPT-Account-Id"), std::nullopt);
  // Without id token the access token's claims speak, e-mail included; the usage answer's
  // headline still wins.
  EXPECT_EQ(snapshot.headline, "套餐：Plus · dev@example.com");
  EXPECT_EQ(snapshot.planType, "plus");
}

// Shows that the three requests run at the same time: the usage handler blocks until the other two
// handlers have run.
TEST_F(CodexProviderTest, TheThreeRequestsAreInFlightTogether) {
  std::mutex mutex;
  std::condition_variable arrived;
  int others = 0;
  // Wraps a body in a handler that counts its call and wakes any waiter. The body is captured by
  // value because counted returns before the handler runs.
  auto counted = [&](std::string body) {
    return [&, body](const test::RecordedRequest&) {
      {
        std::lock_guard lock(mutex);
        ++others;
      }
      arrived.notify_all();
      return CannedResponse::json(body);
    };
  };
  server.handle("GET", accountsPath, counted(accountsAnswer(membershipUntil.seconds)));
  server.handle("GET", creditsPath, counted(resetCreditsAnswer(1, nlohmann::json::array())));
  // The usage answer is held back until the other two requests have come in.
  server.handle("GET", usagePath, [&](const test::RecordedRequest&) {
    std::unique_lock lock(mutex);
    // wait_for releases the mutex while waiting. If the other two requests only came after usage
    // finished, this would give up after 4 s, within the 5 s request timeout, and the 500 would
    // fail the test.
    const bool both = arrived.wait_for(lock, 4s, [&] { return others == 2; });
    return both ? CannedResponse::json(usageAnswer()) : CannedResponse::json("{}", 500);
  });

  const ProviderSnapshot snapshot = fetch(options());
  EXPECT_EQ(snapshot.message, std::nullopt);
  EXPECT_EQ(snapshot.windows.size(), 3u);
  EXPECT_EQ(snapshot.accountNotes.size(), 1u);
}

// --- the login -----------------------------------------------------------------------------------

TEST_F(CodexProviderTest, UnusableLoginsAreNotConfiguredAndSendNothing) {
  // Just over 1 MiB of padding, to exceed the size limit on auth.json while staying valid JSON.
  const std::string big = R"({"tokens": {"access_token": "a"}, "pad": ")" +
                          std::string(1 << 20, 'x') + R"("})";
  struct Case {
    const char* name;
    std::optional<std::string> content;  // absent: no file
    std::string message;
  };
  // Unreadable or non-object content reads as no login at all. An object without a usable string
  // access token reads as an API-key login. Control characters in the token or account id get
  // their own message, since those values go into request headers.
  const Case cases[] = {
      {"no file", std::nullopt, missingLogin},
      {"empty file", "", missingLogin},
      {"not JSON", "{\"tokens\": {", missingLogin},
      {"an array", R"([{"tokens": {"access_token": "a"}}])", missingLogin},
      {"a string", R"("tokens")", missingLogin},
      {"over 1 MiB", big, missingLogin},
      {"an API-key login", R"({"OPENAI_API_KEY": "sk-test-not-a-real-key", "tokens": null})",
       apiKeyLogin},
      {"tokens not an object", R"({"tokens": "abc"})", apiKeyLogin},
      {"no access token", R"({"tokens": {"id_token": "x.y.z", "account_id": "a"}})", apiKeyLogin},
      {"empty access token", R"({"tokens": {"access_token": ""}})", apiKeyLogin},
      {"access token of another type", R"({"tokens": {"access_token": {"v": 1}}})", apiKeyLogin},
      {"line break in the token", R"({"tokens": {"access_token": "abc\r\nX-Injected: 1"}})",
       "~/.codex/auth.json 中的登录令牌含有控制字符，未发送（运行一次 codex login 重新登录）"},
      {"control character in the account id",
       R"({"tokens": {"access_token": "abc", "account_id": "acct\u0000-1"}})",
       "~/.codex/auth.json 中的 account_id 含有控制字符，未发送（运行一次 codex login 重新登录）"},
  };
  serveAll();
  for (const Case& c : cases) {
    ::unlink(home.path(".codex/auth.json").c_str());
    if (c.content) writeAuth(*c.content);
    const ProviderError error = fetchError(options());
    EXPECT_EQ(error.kind(), ProviderError::Kind::notConfigured) << c.name;
    EXPECT_EQ(error.message(), c.message) << c.name;
  }
  // Across all cases, not one request reached the server.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(CodexProviderTest, LoginFileMustBeARegularFile) {
  ::unlink(home.path(".codex/auth.json").c_str());
  // A directory at the login path counts as missing.
  ASSERT_EQ(::mkdir(home.path(".codex/auth.json").c_str(), 0700), 0);
  EXPECT_EQ(fetchError(options()).message(), missingLogin);

  ::rmdir(home.path(".codex/auth.json").c_str());
  // A FIFO with no writer would block a plain open for reading, yet the fetch has to return the
  // missing-login message.
  ASSERT_EQ(::mkfifo(home.path(".codex/auth.json").c_str(), 0600), 0);
  EXPECT_EQ(fetchError(options()).message(), missingLogin);  // and does not hang on the pipe
}

TEST_F(CodexProviderTest, LoginThroughASymbolicLinkIsRead) {
  // The link target sits outside .codex, and the link is followed.
  const std::string target = home.writeFile("dotfiles/codex-auth.json", authFile(idToken, accessToken));
  ::unlink(home.path(".codex/auth.json").c_str());
  ASSERT_EQ(::symlink(target.c_str(), home.path(".codex/auth.json").c_str()), 0);
  serveAll();
  EXPECT_EQ(fetch(options()).state, SnapshotState::ok);
}

// --- the usage request ---------------------------------------------------------------------------

TEST_F(CodexProviderTest, UsageFailuresWithoutLocalDataAreThrown) {
  struct Case {
    const char* name;
    CannedResponse response;
    std::string message;
  };
  // Every failure is of kind failed. A 401 gives the fixed expired-login text and ignores the
  // body; a 403 keeps the detail; a 429 has its own text; an empty body leaves only the status;
  // error.message is read from an error object; and anything that is not a JSON object is reported
  // as invalid JSON.
  const Case cases[] = {
      {"expired login", CannedResponse::json(R"({"detail": "token expired"})", 401), expiredToken},
      {"forbidden", CannedResponse::json(R"({"detail": "workspace disabled"})", 403),
       "认证失败（HTTP 403）：workspace disabled"},
      {"rate limited", CannedResponse::json("{}", 429), "请求过于频繁（HTTP 429），稍后再试"},
      {"server error", CannedResponse::text("", 500), "HTTP 500"},
      {"error object", CannedResponse::json(R"({"error": {"message": "upstream down"}})", 502),
       "HTTP 502：upstream down"},
      {"HTML page", CannedResponse::text("<html><body>Just a moment...</body></html>"),
       "响应不是有效的 JSON"},
      {"JSON array", CannedResponse::json("[1, 2, 3]"), "响应不是有效的 JSON"},
      {"truncated JSON", CannedResponse::json(R"({"rate_limit": {"primary_window": )"),
       "响应不是有效的 JSON"},
  };
  for (const Case& c : cases) {
    // The healthy answers are reinstalled each time, so only the usage answer differs.
    serveAll();
    server.get(usagePath, c.response);
    const ProviderError error = fetchError(options());
    EXPECT_EQ(error.kind(), ProviderError::Kind::failed) << c.name;
    EXPECT_EQ(error.message(), c.message) << c.name;
  }
}

TEST_F(CodexProviderTest, SlowUsageAnswerTimesOut) {
  serveAll();
  // The 3 s delay far exceeds the 0.3 s timeout, and the message must not contain the token.
  server.get(usagePath, CannedResponse::json(usageAnswer()).after(3s));
  const ProviderError error = fetchError(options(0.3));
  EXPECT_EQ(error.kind(), ProviderError::Kind::failed);
  EXPECT_FALSE(error.message().empty());
  EXPECT_EQ(error.message().find(accessToken), std::string::npos);
}

TEST_F(CodexProviderTest, RefusedConnectionFails) {
  // The options are built while the server runs, so they point at a port that then stops
  // listening.
  const FetchOptions closed = options();
  server.stop();
  const ProviderError error = fetchError(closed);
  EXPECT_EQ(error.kind(), ProviderError::Kind::failed);
  EXPECT_FALSE(error.message().empty());
}

TEST_F(CodexProviderTest, AnEchoedTokenNeverReachesTheMessage) {
  serveAll();
  // The error text is cut after 160 characters, in the middle of the token.
  server.get(usagePath, CannedResponse::json(
                            nlohmann::json{{"detail", "bad bearer " + accessToken}}.dump(), 400));
  EXPECT_EQ(fetchError(options()).message(), "HTTP 400：bad bearer ***");

  writeAuth(R"({"tokens": {"access_token": "short-token-123"}})");
  // A short token is masked wherever it appears inside the detail.
  server.get(usagePath,
             CannedResponse::json(R"({"detail": "token short-token-123 revoked"})", 400));
  EXPECT_EQ(fetchError(options()).message(), "HTTP 400：token *** revoked");
}

// --- the optional answers ------------------------------------------------------------------------

TEST_F(CodexProviderTest, OptionalAnswersFailAlone) {
  struct Case {
    const char* name;
    CannedResponse accounts;
    CannedResponse credits;
  };
  // Broken, garbage, slow and empty accounts and credit answers all leave the usage-based snapshot
  // intact.
  const Case cases[] = {
      {"errors", CannedResponse::json("{}", 500), CannedResponse::json("{}", 401)},
      {"garbage", CannedResponse::text("<html>"), CannedResponse::json("[]")},
      {"slow", CannedResponse::json(accountsAnswer(1)).after(3s),
       CannedResponse::json(resetCreditsAnswer(2, nlohmann::json::array())).after(3s)},
      {"empty objects", CannedResponse::json("{}"), CannedResponse::json("{}")},
  };
  for (const Case& c : cases) {
    server.get(usagePath, CannedResponse::json(usageAnswer()));
    server.get(accountsPath, c.accounts);
    server.get(creditsPath, c.credits);
    // The one-second timeout makes the slow 3 s answers time out.
    const ProviderSnapshot snapshot = fetch(options(1));
    EXPECT_EQ(snapshot.message, std::nullopt) << c.name;
    EXPECT_EQ(snapshot.windows.size(), 3u) << c.name;
    EXPECT_EQ(snapshot.planType, "plus") << c.name;
    EXPECT_TRUE(snapshot.accountNotes.empty()) << c.name;
    // Without the accounts check the login's own date stands.
    ASSERT_EQ(snapshot.expiries.size(), 1u) << c.name;
    EXPECT_EQ(snapshot.expiries[0].date, claimsUntil) << c.name;
  }
}

// A failed optional question says why, with the token masked as in the usage's failure.
TEST_F(CodexProviderTest, OptionalQuestionsKeepWhyTheyFailed) {
  // Calls the two optional requests directly to read the failure text they write through the
  // out-parameter.
  const AuthInfo login = loadAuth(home.codexHome());
  const Backend backend = options(1).backend;
  server.get(accountsPath, CannedResponse::json(
                               nlohmann::json{{"detail", "bad bearer " + accessToken}}.dump(), 400));
  server.get(creditsPath, CannedResponse::json("{}", 401));
  std::optional<std::string> accountFailure;
  std::optional<std::string> creditsFailure;
  EXPECT_FALSE(fetchAccountCheck(login, backend, &accountFailure));
  EXPECT_FALSE(fetchResetCredits(login, backend, &creditsFailure));
  EXPECT_EQ(accountFailure, "HTTP 400：bad bearer ***");
  // A 401 on an optional request gives the same expired-login text as on usage.
  EXPECT_EQ(creditsFailure, "登录令牌已失效，运行一次 codex 即可刷新");

  server.get(accountsPath, CannedResponse::text("<html>"));
  server.get(creditsPath, CannedResponse::json(resetCreditsAnswer(1, nlohmann::json::array())));
  // Cleared so that nullopt after the successful credits call shows that nothing was written.
  accountFailure.reset();
  creditsFailure.reset();
  EXPECT_FALSE(fetchAccountCheck(login, backend, &accountFailure));
  EXPECT_TRUE(fetchResetCredits(login, backend, &creditsFailure));
  ASSERT_TRUE(accountFailure);
  EXPECT_FALSE(accountFailure->empty());
  EXPECT_EQ(creditsFailure, std::nullopt);
}

TEST_F(CodexProviderTest, ResetCreditNote) {
  struct Case {
    std::string answer;
    std::optional<std::string> value;
    std::optional<std::string> detail;
  };
  // No credits and a count of 0 give no note. A count alone gives no detail. A listed credit
  // without a status counts as one and brings its expiry.
  const Case cases[] = {
      {resetCreditsAnswer(0, nlohmann::json::array()), std::nullopt, std::nullopt},
      {resetCreditsAnswer(3, nlohmann::json::array()), "可用 3 张", std::nullopt},
      {resetCreditsAnswer(0, {{{"expires_at", (now + 30 * day).seconds}}}), "可用 1 张",
       "最早过期：" + Fmt::expiry(now + 30 * day, true, now).dateText},
  };
  for (const Case& c : cases) {
    serveAll();
    server.get(creditsPath, CannedResponse::json(c.answer));
    const ProviderSnapshot snapshot = fetch(options());
    if (!c.value) {
      EXPECT_TRUE(snapshot.accountNotes.empty()) << c.answer;
      continue;
    }
    ASSERT_EQ(snapshot.accountNotes.size(), 1u) << c.answer;
    EXPECT_EQ(snapshot.accountNotes[0].value, *c.value);
    EXPECT_EQ(snapshot.accountNotes[0].detail, c.detail);
    EXPECT_FALSE(snapshot.accountNotes[0].isCredits);
  }
}

TEST_F(CodexProviderTest, HeadlineComesFromTheUsageElseTheAccountsTierElseTheClaims) {
  const std::string windowsOnly =
      R"({"rate_limit": {"primary_window": {"used_percent": 10, "limit_window_seconds": 18000}}})";
  struct Case {
    const char* name;
    std::string usage;
    CannedResponse accounts;
    std::optional<std::string> headline;
    std::optional<std::string> plan;
  };
  // The usage plan "prolite" shows as Pro while planType keeps the raw id, and a usage answer with
  // a plan but no e-mail drops the login's e-mail. The accounts tier is used when the usage has no
  // plan. When the accounts check also fails, the login claims give the plan and e-mail.
  const Case cases[] = {
      {"usage plan without e-mail hides the login's e-mail",
       R"({"plan_type": "prolite", "rate_limit": {"primary_window": {"used_percent": 1}}})",
       CannedResponse::json(accountsAnswer(1)), "套餐：Pro", "prolite"},
      {"accounts tier and the login's e-mail", windowsOnly,
       CannedResponse::json(R"({"accounts": {"default": {"entitlement": {"tier": "team"}}}})"),
       "套餐：Team · dev@example.com", "team"},
      {"the login's plan and e-mail", windowsOnly, CannedResponse::json("{}", 500),
       "套餐：Plus · dev@example.com", "plus"},
  };
  for (const Case& c : cases) {
    serveAll();
    server.get(usagePath, CannedResponse::json(c.usage));
    server.get(accountsPath, c.accounts);
    const ProviderSnapshot snapshot = fetch(options());
    EXPECT_EQ(snapshot.headline, c.headline) << c.name;
    EXPECT_EQ(snapshot.planType, c.plan) << c.name;
  }
}

TEST_F(CodexProviderTest, StaleLoginOfAPaidPlanGetsTheNoteBeforeTheCreditNote) {
  // The claims date is a week in the past and given as seconds.
  idToken = unsignedJwt(loginClaims("plus", "dev@example.com", (now - 7 * day).seconds));
  writeAuth(authFile(idToken, accessToken));
  serveAll();
  // The accounts check fails, so no date from it can replace the stale claims date.
  server.get(accountsPath, CannedResponse::json("{}", 503));
  server.get(creditsPath, CannedResponse::json(resetCreditsAnswer(1, nlohmann::json::array())));
  const ProviderSnapshot snapshot = fetch(options());
  EXPECT_TRUE(snapshot.expiries.empty());
  EXPECT_FALSE(snapshot.membershipExpired);
  // The stale-login note comes before the reset-card note.
  ASSERT_EQ(snapshot.accountNotes.size(), 2u);
  EXPECT_EQ(snapshot.accountNotes[0].label, "会员状态");
  EXPECT_EQ(snapshot.accountNotes[1].label, "官方重置卡");
}

TEST_F(CodexProviderTest, ExpiredMembershipAndExhaustedLimitAreFlagged) {
  serveAll();
  server.get(usagePath,
             CannedResponse::json(R"({"plan_type": "plus", "rate_limit": {"limit_reached": true,
                 "primary_window": {"used_percent": 100, "limit_window_seconds": 18000}}})"));
  // An inactive subscription whose date passed a day ago.
  server.get(accountsPath, CannedResponse::json(accountsAnswer((now - day).seconds, false)));
  const ProviderSnapshot snapshot = fetch(options());
  EXPECT_TRUE(snapshot.limitReached);
  EXPECT_TRUE(snapshot.membershipExpired);
  ASSERT_EQ(snapshot.expiries.size(), 1u);
  EXPECT_EQ(snapshot.expiries[0].date, now - day);
}

TEST_F(CodexProviderTest, AnAnswerWithoutWindowsAndNoLocalDataHasNothingToShow) {
  serveAll();
  // Credits but no rate_limit windows, and no session log to fall back on.
  server.get(usagePath, CannedResponse::json(
                            R"({"plan_type": "plus", "credits": {"has_credits": true, "balance": 4}})"));
  const ProviderError error = fetchError(options());
  EXPECT_EQ(error.kind(), ProviderError::Kind::failed);
  EXPECT_EQ(error.message(), "没有可显示的数据");
}

// --- home folder and claims ----------------------------------------------------------------------

TEST(CodexHomeTest, ComesFromCodexHomeElseTheHomeFolder) {
  TempHome home;
  struct Case {
    std::optional<std::string> codexHome;
    std::string expected;
  };
  // An unset or empty CODEX_HOME falls back to ~/.codex. A leading ~ is expanded, while blanks and
  // relative paths are kept as they are.
  const Case cases[] = {
      {std::nullopt, home.home() + "/.codex"},
      {"", home.home() + "/.codex"},
      {"/srv/codex", "/srv/codex"},
      {"~/tools/codex", home.home() + "/tools/codex"},
      {"~", home.home()},
      {" /with/blank ", " /with/blank "},
      {"relative/codex", "relative/codex"},
  };
  for (const Case& c : cases) {
    home.setEnv("CODEX_HOME", c.codexHome);
    EXPECT_EQ(codexHome(), c.expected) << c.codexHome.value_or("(unset)");
  }
}

TEST(CodexClaimsTest, OneAuthClaimObjectSpeaksForPlanAndDate) {
  // full has both plan and date, planOnly and dateOnly have one each, and noAuth has no auth
  // claim.
  const nlohmann::json full = {
      {"email", "id@example.com"},
      {authClaim, {{"chatgpt_plan_type", "pro"}, {"chatgpt_subscription_active_until", 1.8e9}}}};
  const nlohmann::json planOnly = {{authClaim, {{"chatgpt_plan_type", "team"}}},
                                   {"email", "access@example.com"}};
  // This text date is the same instant as 1.8e9 seconds, so text and numeric dates compare equal
  // below.
  const nlohmann::json dateOnly = {
      {authClaim, {{"chatgpt_subscription_active_until", "2027-01-15T08:00:00Z"}}}};
  const nlohmann::json noAuth = {{"email", "plain@example.com"}};

  struct Case {
    const char* name;
    std::optional<std::string> idToken;
    std::string accessToken;
    JWTMetadata expected;
  };
  // Plan and date are taken from a single auth claim: the id token's when it has one, otherwise
  // the access token's, never half from each. The e-mail is taken separately, from the id token
  // when it has one. A claim of the wrong type is ignored, and a numeric e-mail becomes text.
  const Case cases[] = {
      {"id token first", unsignedJwt(full), unsignedJwt(planOnly),
       {"pro", "id@example.com", Date(1.8e9)}},
      {"fields never mixed across tokens", unsignedJwt(dateOnly), unsignedJwt(planOnly),
       {std::nullopt, "access@example.com", Date(1.8e9)}},
      {"access token when the id token has no auth claim", unsignedJwt(noAuth),
       unsignedJwt(planOnly), {"team", "plain@example.com", std::nullopt}},
      {"no id token", std::nullopt, unsignedJwt(full), {"pro", "id@example.com", Date(1.8e9)}},
      {"undecodable id token", "not-a-token", unsignedJwt(planOnly),
       {"team", "access@example.com", std::nullopt}},
      {"nothing decodes", "a.b.c", "opaque", {std::nullopt, std::nullopt, std::nullopt}},
      {"claim of the wrong type", unsignedJwt({{authClaim, "plus"}, {"email", 5}}), "opaque",
       {std::nullopt, "5", std::nullopt}},
  };
  for (const Case& c : cases) {
    const JWTMetadata metadata = parseJWTMetadata(c.idToken, c.accessToken);
    EXPECT_EQ(metadata.planType, c.expected.planType) << c.name;
    EXPECT_EQ(metadata.email, c.expected.email) << c.name;
    EXPECT_EQ(metadata.subscriptionUntil, c.expected.subscriptionUntil) << c.name;
  }
}

}  // namespace
}  // namespace meterly
