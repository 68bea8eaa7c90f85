#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/util/DateUtil.h"
#include "core/util/Shell.h"
#include "platform/DefaultsStore.h"
#include "providers/claude/ClaudeProvider.h"
#include "providers/codex/CodexFixtures.h"
#include "support/FakeExecutable.h"
#include "support/LoopbackServer.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using test::CannedResponse;

// Answers of every source holding numbers no one could mean: a percentage of 1e308, a window of
// 1e308 seconds, reset and expiry times far out of range, a budget of 1e-300.
class DumpUnknownValuesTest : public ::testing::Test {
 protected:
  DumpUnknownValuesTest() {
    using nlohmann::json;
    const Date now = Date::now();
    // Codex: the login, the usage answer, the membership and the reset cards.
    home.writeFile(".codex/auth.json",
                   test::codex::authFile(test::codex::unsignedJwt(test::codex::loginClaims(
                                             "plus", "dev@example.com", "9999-12-31T00:00:00Z")),
                                         test::codex::unsignedJwt({{"exp", now.seconds + 86400}})),
                   0600);
    server.get("/backend-api/wham/usage",
               CannedResponse::json(json{
                   {"plan_type", "plus"},
                   {"rate_limit",
                    {{"allowed", true},
                     {"primary_window",
                      {{"used_percent", 1e308},
                       {"limit_window_seconds", 1e308},
                       {"reset_after_seconds", 1e308}}},
                     {"secondary_window",
                      {{"used_percent", 12},
                       {"limit_window_seconds", 604800},
                       {"reset_at", 1e300}}}}}}.dump()));
    server.get("/backend-api/accounts/check/v4-2023-04-27",
               CannedResponse::json(test::codex::accountsAnswer("9999-12-31T00:00:00Z")));
    server.get("/backend-api/wham/rate-limit-reset-credits",
               CannedResponse::json(test::codex::resetCreditsAnswer(
                   1, {{{"status", "available"}, {"expires_at", 1e300}}})));

    // Claude: the login and its usage answer.
    home.writeFile(".claude/.credentials.json",
                   R"({"claudeAiOauth":{"accessToken":"sk-ant-oat01-test","refreshToken":"r",)"
                   R"("expiresAt":)" +
                       std::to_string(static_cast<long long>(now.seconds + 3600) * 1000) +
                       R"(,"subscriptionType":"max"}})",
                   0600);
    server.get(ClaudeProvider::usagePath, CannedResponse::json(R"({
        "five_hour": {"utilization": 1e308, "resets_at": "9999-12-31T00:00:00Z"},
        "seven_day": {"utilization": -1e308, "resets_at": "0001-01-01T00:00:00Z"},
        "current_period_end": "9999-12-31T00:00:00Z"})"));

    // The Admin API: a month's cost against a budget of 1e-300 dollars.
    const std::string month = DateUtil::iso8601UTC(DateUtil::startOfMonthUTC(now));
    server.get("/v1/organizations/usage_report/messages",
               CannedResponse::json(R"({"data":[],"has_more":false,"next_page":null})"));
    server.get("/v1/organizations/cost_report",
               CannedResponse::json(R"({"data":[{"starting_at":")" + month +
                                    R"(","results":[{"currency":"USD","amount":"1234.5"}]}],
                                    "has_more":false,"next_page":null})"));
    DefaultsStore settings(home.configHome() + "/meterly/defaults.json");
    EXPECT_TRUE(settings.set("anthropicBudget", 1e-300));

    // Antigravity's tool, with reset times far away.
    bin.script("agy", R"(
[ "$1" = "--version" ] && { echo 1.1.11; exit 0; }
cat <<'EOF'
{"status": "SUCCESS", "command": {"name": "usage", "data": {"groups": [
  {"name": "Gemini Models", "buckets": [
    {"window": "weekly", "remaining_fraction": 0.4, "reset_time": "9999-12-31T00:00:00Z"},
    {"window": "5h", "remaining_fraction": 0.9, "reset_time": 1e300}]}
]}}}
EOF
)");
  }

  Shell::Result dump(const std::string& kind) {
    auto env = test::userEnvironment();
    env["PATH"] = bin.dir() + ":/usr/bin:/bin";
    env["ANTHROPIC_ADMIN_KEY"] = "sk-ant-admin01-test-key";
    env["METERLY_ENDPOINTS"] = home.writeFile(
        "endpoints.json", test::unreachableEndpoints({{"chatgptBackend", server.origin()},
                                                      {"anthropicApi", server.origin()}}));
    return test::runMeterly({"--dump", kind}, env);
  }

  test::TempHome home;
  test::LoopbackServer server;
  test::FakeExecutable bin;
};

TEST_F(DumpUnknownValuesTest, NoSourcePrintsARunOfDigitsNoValueCouldMean) {
  struct Case {
    const char* kind;
    std::vector<std::string> lines;  // lines the output holds
  };
  const Case cases[] = {
      {"codex",
       {"  [到期] 套餐到期: -（-）", "  额度窗口: -% 已用  (-) ", "  每周: 12.0% 已用  (-) ",
        "  [账号] 官方重置卡: 可用 1 张 \n"}},
      {"claude",
       {"  [到期] 套餐到期: -（-）", "  5 小时窗口: -% 已用  (-) ",
        "  每周 · 全部模型: -% 已用  (-) "}},
      {"anthropicAPI", {"  本月预算: -% 已用  ("}},
      {"antigravity", {"  Gemini · 每周: 60.0% 已用  (-) ", "  Gemini · 5 小时窗口: 10.0% 已用  (-) "}},
  };
  // A figure of 13 digits or more, or a printed infinity or NaN.
  const std::regex absurd(R"([0-9]{13,}|\binf\b|\bnan\b)", std::regex::icase);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Shell::Result result = dump(c.kind);
    EXPECT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
    EXPECT_FALSE(std::regex_search(result.stdoutText, absurd)) << result.stdoutText;
    for (const std::string& line : c.lines) {
      EXPECT_NE(result.stdoutText.find(line), std::string::npos) << line << "\n" << result.stdoutText;
    }
  }
}

// A share Meterly works out itself from two sensible amounts is printed at any size; a money or
// credit amount no one could mean reads as unknown, and so does a share made from one.
TEST_F(DumpUnknownValuesTest, OwnSharesAtAnySizeAbsurdAmountsAsUnknown) {
  using nlohmann::json;
  const std::string month = DateUtil::iso8601UTC(DateUtil::startOfMonthUTC(Date::now()));
  // The Admin API's month: a cost in cents as the report gives it, against a budget in dollars.
  const auto adminMonth = [&](double budget, const std::string& cents) {
    return [this, month, budget, cents] {
      server.get("/v1/organizations/cost_report",
                 CannedResponse::json(R"({"data":[{"starting_at":")" + month +
                                      R"(","results":[{"currency":"USD","amount":)" + cents +
                                      R"(}]}],"has_more":false,"next_page":null})"));
      DefaultsStore settings(home.configHome() + "/meterly/defaults.json");
      EXPECT_TRUE(settings.set("anthropicBudget", budget));
    };
  };
  const auto codexCredits = [this](double balance) {
    return [this, balance] {
      server.get("/backend-api/wham/usage",
                 CannedResponse::json(json{
                     {"plan_type", "plus"},
                     {"rate_limit",
                      {{"allowed", true},
                       {"primary_window", {{"used_percent", 12}, {"limit_window_seconds", 18000}}}}},
                     {"credits", {{"has_credits", true}, {"balance", balance}}}}
                                          .dump()));
    };
  };
  struct Case {
    const char* name;
    const char* kind;
    std::function<void()> answer;
    std::vector<std::string> lines;  // lines or their ends the output holds
  };
  const Case cases[] = {
      {"a budget spent 23 times over", "anthropicAPI", adminMonth(1, R"("2335.1")"),
       {"  本月预算: 2335.1% 已用  (", ") $23.35 / $1.00\n", "  本月费用: $23.35 \n"}},
      {"a budget spent a million times over", "anthropicAPI", adminMonth(0.01, R"("1000000")"),
       {"  本月预算: 100000000.0% 已用  (", ") $10000.00 / $0.01\n"}},
      {"a refund of a cent", "anthropicAPI", adminMonth(100, R"("-1")"),
       {"  本月预算: 0.0% 已用  (", ") $-0.01 / $100.00\n"}},
      {"a cost of 1.79e308", "anthropicAPI", adminMonth(1, R"("1.79e308")"),
       {"  本月预算: -% 已用  (", ") — / $1.00\n", "  本月费用: — \n"}},
      {"a budget beyond any account", "anthropicAPI", adminMonth(2e12, R"("100")"),
       {"  本月预算: -% 已用  (", ") $1.00 / —\n", "  本月费用: $1.00 \n"}},
      {"a budget below a cent", "anthropicAPI", adminMonth(0.001, R"("100")"),
       {"  本月预算: -% 已用  (", ") $1.00 / $0.00\n"}},
      {"credits of 1.79e308", "codex", codexCredits(1.79e308), {"  Credits 余额: — \n"}},
      {"credits of a trillion", "codex", codexCredits(1e12), {"  Credits 余额: 1000000000000.00 \n"}},
  };
  const std::regex absurd(R"([0-9]{14,}|\binf\b|\bnan\b)", std::regex::icase);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.answer();
    const Shell::Result result = dump(c.kind);
    EXPECT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
    EXPECT_FALSE(std::regex_search(result.stdoutText, absurd)) << result.stdoutText;
    for (const std::string& line : c.lines) {
      EXPECT_NE(result.stdoutText.find(line), std::string::npos) << line << "\n" << result.stdoutText;
    }
  }
}

}  // namespace
}  // namespace meterly
