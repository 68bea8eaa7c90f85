#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/util/Shell.h"
#include "platform/DefaultsStore.h"
#include "support/LoopbackServer.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using test::CannedResponse;
using test::LoopbackServer;

const std::string kKey = "sk-ant-admin01-e2e-Vb7q";

// `meterly --dump anthropicAPI` as a new user runs it: a fresh home, no keyring, the key in
// ANTHROPIC_ADMIN_KEY, the Admin API at a loopback server and every other origin unreachable.
class DumpAnthropicAPITest : public ::testing::Test {
 protected:
  DumpAnthropicAPITest() {
    now = Date::now();
    monthStart = DateUtil::startOfMonthUTC(now);
    todayStart = Date(std::floor(now.seconds / 86400) * 86400);
    firstOfMonth = monthStart == todayStart;
    // One bucket on the first of the month and one today (the same bucket on the 1st).
    const std::string first = DateUtil::iso8601UTC(monthStart);
    const std::string today = DateUtil::iso8601UTC(todayStart);
    server.get("/v1/organizations/usage_report/messages",
               CannedResponse::json(R"({"data":[
        {"starting_at":")" + first + R"(","results":[
          {"uncached_input_tokens":2000000,"cache_creation":{"ephemeral_1h_input_tokens":0,
           "ephemeral_5m_input_tokens":4000},"cache_read_input_tokens":300000,
           "output_tokens":50000,"model":"claude-sonnet-4-20250514"}]},
        {"starting_at":")" + today + R"(","results":[
          {"uncached_input_tokens":1500,"cache_creation":null,"cache_read_input_tokens":0,
           "output_tokens":500,"model":"claude-opus-4-1-20250805"}]}],
      "has_more":false,"next_page":null})"));
    server.get("/v1/organizations/cost_report",
               CannedResponse::json(R"({"data":[{"starting_at":")" + first +
                                    R"(","results":[{"currency":"USD","amount":"1234.5"}]}],
                                    "has_more":false,"next_page":null})"));
  }

  Shell::Result dump() {
    auto env = test::userEnvironment();  // no keyring
    env["ANTHROPIC_ADMIN_KEY"] = kKey;
    env["METERLY_ENDPOINTS"] = home.writeFile(
        "endpoints.json", test::unreachableEndpoints({{"anthropicApi", server.origin()}}));
    return test::runMeterly({"--dump", "anthropicAPI"}, env);
  }

  // The token rows: the first-of-month bucket counts for today only on the 1st.
  std::string tokenLines() const {
    const std::string month =
        "  本月 Token: 2.36M 输入 2.00M · 缓存读 300.0K · 缓存写 4.0K · 输出 50.5K\n";
    return month + (firstOfMonth ? "  今日 Token（UTC）: 2.36M 输入 2.00M · 缓存读 300.0K · 缓存写 4.0K · 输出 50.5K\n"
                                 : "  今日 Token（UTC）: 2.0K 输入 1.5K · 输出 500\n");
  }

  test::TempHome home;
  LoopbackServer server;
  Date now;
  Date monthStart;
  Date todayStart;
  bool firstOfMonth = false;
};

TEST_F(DumpAnthropicAPITest, NewUserWithKeyInEnvironmentSeesTheMonth) {
  const Date before = Date::now();
  const Shell::Result result = dump();
  const Date after = Date::now();

  EXPECT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
  EXPECT_EQ(result.stderrText, "");
  // The reset line is written with the clock of the run: accept the text of either end of it.
  std::vector<std::string> expected;
  for (Date at : {before, after}) {
    const auto display = Fmt::expiry(DateUtil::startOfNextMonthUTC(now), true, at);
    expected.push_back("== Anthropic API（按量计费） [ok] 本月（UTC）\n"
                       "  [到期] 本月账单周期重置: " + display.dateText + "（" +
                       display.remainingText + "）\n"
                       "  本月费用: $12.35 \n" + tokenLines() + "\n");
  }
  EXPECT_TRUE(result.stdoutText == expected[0] || result.stdoutText == expected[1])
      << result.stdoutText << "\nexpected:\n" << expected[0];
  EXPECT_EQ(result.stdoutText.find(kKey), std::string::npos);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("x-api-key"), kKey);
    EXPECT_EQ(request.queryItem("starting_at"), DateUtil::iso8601UTC(monthStart));
  }
}

TEST_F(DumpAnthropicAPITest, BudgetFromTheDefaultsStoreGivesTheBudgetWindow) {
  DefaultsStore defaults(home.configHome() + "/meterly/defaults.json");
  ASSERT_TRUE(defaults.set("anthropicBudget", 50.0));

  const Date before = Date::now();
  const Shell::Result result = dump();
  const Date after = Date::now();

  EXPECT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
  std::vector<std::string> expected;
  for (Date at : {before, after}) {
    expected.push_back("== Anthropic API（按量计费） [ok] 本月（UTC）\n"
                       "  本月预算: 24.7% 已用  (" +
                       Fmt::resetText(DateUtil::startOfNextMonthUTC(now), at) +
                       ") $12.35 / $50.00\n"
                       "  本月费用: $12.35 \n" + tokenLines() + "\n");
  }
  EXPECT_TRUE(result.stdoutText == expected[0] || result.stdoutText == expected[1])
      << result.stdoutText << "\nexpected:\n" << expected[0];
}

TEST_F(DumpAnthropicAPITest, RefusedKeyIsAnErrorBlockWithExitOne) {
  server.get("/v1/organizations/usage_report/messages",
             CannedResponse::json(R"({"type":"error","error":{"type":"authentication_error",
                                     "message":"invalid x-api-key"}})", 401));
  const Shell::Result result = dump();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.stdoutText,
            "== Anthropic API（按量计费） [error] \n"
            "  ! 认证失败（HTTP 401）：invalid x-api-key\n\n");
  EXPECT_EQ(result.stdoutText.find(kKey), std::string::npos);
}

}  // namespace
}  // namespace meterly
