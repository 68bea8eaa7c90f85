#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/util/Fmt.h"
#include "core/util/Shell.h"
#include "providers/codex/CodexFixtures.h"
#include "support/EndpointsOverride.h"
#include "support/LoopbackServer.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using namespace test::codex;
using test::CannedResponse;

constexpr double hour = 3600;
constexpr double day = 86400;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  if (!result.empty() && result.back().empty()) result.pop_back();  // the block's blank line
  return result;
}

// `meterly --dump codex` run by a user whose home holds nothing but a Codex login (and, where a
// test says so, session logs), against a loopback stand-in for the ChatGPT backend.
class CodexDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string idToken =
        unsignedJwt(loginClaims("plus", "dev@example.com", DateUtil::iso8601UTC(now + 20 * day + hour)));
    const std::string accessToken = unsignedJwt({{"exp", now.seconds + day}});
    home.writeFile(".codex/auth.json", authFile(idToken, accessToken), 0600);

    server.get("/backend-api/wham/usage", CannedResponse::json(usageAnswer()));
    server.get("/backend-api/accounts/check/v4-2023-04-27",
               CannedResponse::json(accountsAnswer((now + 30 * day + hour).seconds)));
    server.get("/backend-api/wham/rate-limit-reset-credits",
               CannedResponse::json(resetCreditsAnswer(
                   2, {{{"status", "available"}, {"expires_at", (now + 5 * day).seconds}}})));
  }

  Shell::Result dumpCodex() {
    return test::runMeterly({"--dump", "codex"}, test::userEnvironment());
  }

  void writeSessionLog() {
    home.writeFile(".codex/sessions/2026/12/14/rollout-2026-12-14T08-00-00-test.jsonl",
                   sessionLog(now - hour, 64, (now + 3 * hour).seconds, 21));
  }

  // A new user: CODEX_HOME unset, so the login is found in ~/.codex.
  test::TempHome home{test::TempHome::Options{.runtimeDir = false, .toolHomes = false}};
  test::LoopbackServer server;
  test::EndpointsOverride endpoints{{"chatgptBackend", server.origin()}};
  const Date now{std::floor(Date::now().seconds)};
};

TEST_F(CodexDumpTest, PrintsWindowsMetricsExpiriesAndHeadline) {
  const Shell::Result result = dumpCodex();
  EXPECT_EQ(result.status, 0) << result.stderrText;
  const auto printed = lines(result.stdoutText);
  ASSERT_EQ(printed.size(), 7u) << result.stdoutText;

  const Fmt::ExpiryDisplay membership = Fmt::expiry(now + 30 * day + hour, true, now);
  EXPECT_EQ(printed[0], "== ChatGPT / Codex 订阅 [ok] 套餐：Plus · dev@example.com");
  EXPECT_EQ(printed[1], "  [到期] 套餐到期: " + membership.dateText + "（剩 30 天）");
  EXPECT_TRUE(printed[2].starts_with("  5 小时窗口: 42.5% 已用  (2小时0分后重置 · ")) << printed[2];
  EXPECT_TRUE(printed[2].ends_with(") ")) << printed[2];
  EXPECT_TRUE(printed[3].starts_with("  每周: 18.0% 已用  (3天12小时后重置 · ")) << printed[3];
  EXPECT_TRUE(printed[4].starts_with("  代码审查 · 每周: 3.0% 已用  (1天0小时后重置 · ")) << printed[4];
  EXPECT_EQ(printed[5], "  Credits 余额: 12.50 ");
  EXPECT_EQ(printed[6], "  [账号] 官方重置卡: 可用 2 张 最早过期：" +
                            Fmt::expiry(now + 5 * day, true, now).dateText);
  EXPECT_TRUE(result.stdoutText.ends_with("\n\n"));
  EXPECT_EQ(server.requestCount(), 3u);
}

// Two add-on limits of one name (or none) and of one window length: the second line names its
// window apart from the first, as the panel and the alerts do. A terminal gets no bidirectional
// control: the name's own are dropped where it is read, the isolate the panel sets it apart with
// is left out.
TEST_F(CodexDumpTest, WindowsOfOneTitleArePrintedApart) {
  struct Case {
    const char* what;
    std::optional<std::string> name;
    std::string title;  // as printed
  };
  const Case cases[] = {
      {"without a name", std::nullopt, "附加额度 · 5 小时窗口"},
      {"a right-to-left name", "\u202Bמגבלת מודל\u202C\u200F", "מגבלת מודל · 5 小时窗口"},
  };
  for (const Case& c : cases) {
    const auto addOn = [&](double used) {
      nlohmann::json limit = {{"rate_limit",
                               {{"primary_window",
                                 {{"used_percent", used},
                                  {"limit_window_seconds", 18000},
                                  {"reset_after_seconds", 7230}}}}}};
      if (c.name) limit["limit_name"] = *c.name;
      return limit;
    };
    nlohmann::json usage = nlohmann::json::parse(usageAnswer());
    usage["additional_rate_limits"] = {addOn(1), addOn(99)};
    server.get("/backend-api/wham/usage", CannedResponse::json(usage.dump()));

    const Shell::Result result = dumpCodex();
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.stderrText;
    const auto printed = lines(result.stdoutText);
    ASSERT_EQ(printed.size(), 9u) << c.what << ":\n" << result.stdoutText;
    EXPECT_TRUE(printed[4].starts_with("  " + c.title + ": 1.0% 已用  ("))
        << c.what << ": " << printed[4];
    EXPECT_TRUE(printed[5].starts_with("  " + c.title + " (2): 99.0% 已用  ("))
        << c.what << ": " << printed[5];
    for (const char* control : {"\u200E", "\u200F", "\u061C", "\u202A", "\u202B", "\u202C",
                                "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"}) {
      EXPECT_EQ(result.stdoutText.find(control), std::string::npos) << c.what;
    }
  }
}

TEST_F(CodexDumpTest, ServerDownShowsTheFailureAndTheLocalLogs) {
  writeSessionLog();
  server.stop();
  const Shell::Result result = dumpCodex();
  EXPECT_EQ(result.status, 0) << result.stderrText;
  const auto printed = lines(result.stdoutText);
  ASSERT_EQ(printed.size(), 7u) << result.stdoutText;

  // The login was read: its claims still give the headline and the membership date.
  EXPECT_EQ(printed[0], "== ChatGPT / Codex 订阅 [ok] 套餐：Plus · dev@example.com");
  EXPECT_TRUE(printed[1].starts_with("  ! 额度获取失败：")) << printed[1];
  EXPECT_GT(printed[1].size(), std::string("  ! 额度获取失败：").size());
  EXPECT_EQ(printed[2], "  [到期] 套餐到期: " +
                            Fmt::expiry(now + 20 * day + hour, true, now).dateText + "（剩 20 天）");
  EXPECT_TRUE(printed[3].starts_with("  5 小时窗口: 64.0% 已用  (")) << printed[3];
  EXPECT_TRUE(printed[3].ends_with(") 本地快照")) << printed[3];
  EXPECT_TRUE(printed[4].starts_with("  每周: 21.0% 已用  (")) << printed[4];
  EXPECT_TRUE(printed[4].ends_with(") 本地快照")) << printed[4];
  EXPECT_TRUE(printed[5].starts_with("  今日 Token（本机日志）: ")) << printed[5];
  EXPECT_TRUE(printed[6].starts_with("  近 7 天 Token（本机日志）: 12.9K ")) << printed[6];
}

TEST_F(CodexDumpTest, ServerDownWithoutLocalLogsIsAnErrorAndExitsOne) {
  server.stop();
  const Shell::Result result = dumpCodex();
  EXPECT_EQ(result.status, 1);
  const auto printed = lines(result.stdoutText);
  ASSERT_EQ(printed.size(), 2u) << result.stdoutText;
  EXPECT_EQ(printed[0], "== ChatGPT / Codex 订阅 [error] ");
  EXPECT_TRUE(printed[1].starts_with("  ! ")) << printed[1];
  EXPECT_EQ(printed[1].find("额度获取失败"), std::string::npos);
}

TEST_F(CodexDumpTest, NoLoginIsNotConfiguredAndExitsOne) {
  ::unlink(home.path(".codex/auth.json").c_str());
  const Shell::Result result = dumpCodex();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.stdoutText,
            "== ChatGPT / Codex 订阅 [notConfigured] \n"
            "  ! 未找到 ~/.codex/auth.json（请先安装 Codex CLI 并用 ChatGPT 账号登录）\n\n");
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace meterly
