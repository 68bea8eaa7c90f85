#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/util/Shell.h"
#include "providers/claude/ClaudeProvider.h"
#include "support/LoopbackServer.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using test::CannedResponse;
using test::LoopbackServer;

constexpr const char* token = "sk-ant-oat01-e2e-SECRET-do-not-print";

// `meterly --dump claude` as a new user runs it: a fresh home holding only Claude Code's login,
// the usage endpoint on loopback, no secret service, UTC clock.
class ClaudeDump : public ::testing::Test {
 protected:
  ClaudeDump() {
    home.writeFile("endpoints.json",
                   test::unreachableEndpoints({{"anthropicApi", server.origin()}}));
  }

  void writeLogin(const std::string& json) { home.writeFile("cfg/.credentials.json", json, 0600); }

  Shell::Result dump() {
    Shell::Environment env;
    env["PATH"] = "/usr/bin:/bin";
    env["HOME"] = home.home();
    env["XDG_CONFIG_HOME"] = home.path(".config");
    env["CLAUDE_CONFIG_DIR"] = " ~/cfg ";
    env["METERLY_ENDPOINTS"] = home.path("endpoints.json");
    env["TZ"] = "UTC";
    env["LANG"] = "C.UTF-8";
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + home.path("no-bus");
    const Shell::Result result = test::runMeterly({"--dump", "claude"}, env);
    EXPECT_EQ(result.stdoutText.find(token), std::string::npos);
    EXPECT_EQ(result.stderrText.find(token), std::string::npos);
    return result;
  }

  std::string login(double expiresAtMs) {
    return R"({"claudeAiOauth":{"accessToken":")" + std::string(token) +
           R"(","refreshToken":"r","expiresAt":)" + std::to_string(std::llround(expiresAtMs)) +
           R"(,"subscriptionType":"max","rateLimitTier":"default_claude_max_20x"}})";
  }

  test::TempHome home;
  LoopbackServer server;
};

TEST_F(ClaudeDump, PrintsTheWindowsAndRenewalOfTheLogin) {
  const Date now = Date::now();
  // Thirty seconds of slack keep the countdown's minute stable while the binary starts.
  const Date fiveHourReset = now + (2 * 3600 + 30 * 60 + 30);
  const Date periodEnd = now + (10 * 86400 + 12 * 3600);
  server.get(ClaudeProvider::usagePath,
             CannedResponse::json(R"({"five_hour": {"utilization": 37.0, "resets_at": ")" +
                                  DateUtil::iso8601UTC(fiveHourReset) + R"("},
               "seven_day": {"utilization": 64.0, "resets_at": null},
               "seven_day_opus": null,
               "extra_usage": {"is_enabled": true, "utilization": 25.5},
               "current_period_end": ")" + DateUtil::iso8601UTC(periodEnd) + "\"}"));
  writeLogin(login((now.seconds + 3600) * 1000));

  const Shell::Result result = dump();
  EXPECT_EQ(result.status, 0) << result.stderrText;
  EXPECT_EQ(result.stdoutText,
            "== Claude 订阅（Claude Code） [ok] 套餐：Max (20x)\n"
            "  [到期] 套餐到期: " + DateUtil::formatUTC(periodEnd, "yyyy/MM/dd") + "（剩 10 天）\n"
            "  5 小时窗口: 37.0% 已用  (2小时30分后重置 · " +
                DateUtil::formatUTC(fiveHourReset, "HH:mm") + ") \n"
            "  每周 · 全部模型: 64.0% 已用  (-) \n"
            "  额外用量（按月）: 25.5% 已用  (-) \n"
            "\n");
  ASSERT_EQ(server.requests(ClaudeProvider::usagePath).size(), 1u);
  EXPECT_EQ(server.requests(ClaudeProvider::usagePath)[0].header("Authorization"),
            std::string("Bearer ") + token);
}

TEST_F(ClaudeDump, FailuresAreShownWithTheirTextAndStatusOne) {
  server.get(ClaudeProvider::usagePath,
             CannedResponse::json(R"({"error":{"message":"invalid token"}})", 401));
  struct Case {
    const char* name;
    std::optional<std::string> login;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no login", std::nullopt,
       "== Claude 订阅（Claude Code） [notConfigured] \n"
       "  ! 未找到 Claude Code 登录凭据（请先安装并登录 Claude Code）\n\n"},
      {"broken login", std::string("{\"claudeAiOauth\": {\"accessToken\": \"") + token,
       "== Claude 订阅（Claude Code） [notConfigured] \n"
       "  ! Claude Code 凭据格式无法识别（请重新登录 Claude Code）\n\n"},
      {"expired login", login((Date::now().seconds - 60) * 1000),
       "== Claude 订阅（Claude Code） [error] \n"
       "  ! 登录令牌已过期，打开一次 Claude Code 即可自动刷新\n\n"},
      {"revoked login", login((Date::now().seconds + 3600) * 1000),
       "== Claude 订阅（Claude Code） [error] \n"
       "  ! 登录令牌已失效，打开一次 Claude Code 即可刷新\n\n"},
  };
  for (const Case& c : cases) {
    if (c.login) writeLogin(*c.login);
    const Shell::Result result = dump();
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.stdoutText, c.expected) << c.name;
  }
  // Only the last login was good enough to be sent.
  EXPECT_EQ(server.requests(ClaudeProvider::usagePath).size(), 1u);
}

TEST_F(ClaudeDump, LocalActivityKeepsTheSnapshotWhenTheRequestFails) {
  server.get(ClaudeProvider::usagePath,
             CannedResponse::json(R"({"error":{"message":"invalid token"}})", 401));
  writeLogin(login((Date::now().seconds + 3600) * 1000));
  const std::string time = DateUtil::iso8601UTC(Date::now() - 1);
  home.writeFile(".claude/projects/-home-me-app/session.jsonl",
                 R"({"type":"assistant","timestamp":")" + time +
                     R"(","requestId":"req_1","message":{"id":"msg_1","model":"claude-sonnet-4-5",)"
                     R"("usage":{"input_tokens":1200,"output_tokens":3400,)"
                     R"("cache_read_input_tokens":50000,"cache_creation_input_tokens":0}}})"
                     "\n");

  const TokenTally tally{1200, 3400, 50000, 0, 1};
  const Shell::Result result = dump();
  EXPECT_EQ(result.status, 0) << result.stderrText;
  EXPECT_EQ(result.stdoutText,
            "== Claude 订阅（Claude Code） [ok] 套餐：Max (20x)\n"
            "  ! 额度获取失败：登录令牌已失效，打开一次 Claude Code 即可刷新\n"
            "  今日 Token（本机日志）: " + Fmt::tokens(tally.totalTokens()) + " " + tally.breakdown() + "\n"
            "  近 7 天 Token（本机日志）: " + Fmt::tokens(tally.totalTokens()) + " " + tally.breakdown() + "\n"
            "\n");
}

}  // namespace
}  // namespace meterly
