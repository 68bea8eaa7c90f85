#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "core/model/ProviderKind.h"
#include "core/util/Shell.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using CommandLine::Mode;

TEST(CommandLineTest, FirstSwitchInFixedOrderDecides) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
  };
  const std::vector<Case> cases{
      {{}, Mode::app},
      {{"--dump"}, Mode::dump},
      {{"--check-update", "--dump"}, Mode::dump},
      {{"--dump", "--diagnose"}, Mode::dump},
      {{"--probe", "--diagnose"}, Mode::diagnose},
      {{"--check-update", "--test-analytics"}, Mode::testAnalytics},
      {{"--check-update"}, Mode::checkUpdate},
      {{"--dumpx", "dump", "-dump"}, Mode::app},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandLine::chooseMode(c.arguments), c.mode) << ::testing::PrintToString(c.arguments);
  }
}

// Runs the built program as a user would, in a temporary home.
class CommandLineRunTest : public ::testing::Test {
 protected:
  Shell::Result meterly(std::vector<std::string> arguments) {
    auto env = test::userEnvironment();  // no keyring: the stored key reads as absent
    // Every remote origin points at a closed loopback port: nothing leaves the machine.
    env["METERLY_ENDPOINTS"] = home.writeFile("endpoints.json", test::unreachableEndpoints());
    return test::runMeterly(arguments, env);
  }
  test::TempHome home;
};

TEST_F(CommandLineRunTest, UsageErrorsPrintTheModesUsageLineAndExitTwo) {
  // The usage lines list every raw value, in the enumerations' order.
  const std::string dumpUsage = "用法：--dump [" + rawValuesJoined<ProviderKind>("|") + "]\n";
  const std::string diagnoseUsage =
      "用法：--diagnose [" + rawValuesJoined<Vendor>("|") + "] [--probe]\n";
  const std::string checkUpdateUsage = "用法：--check-update\n";
  const std::string testAnalyticsUsage = "用法：--test-analytics\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--dump", "gpt"}, dumpUsage},
      {{"--dump", "codex", "claude"}, dumpUsage},
      {{"--dump", "--probe"}, dumpUsage},
      {{"--dump", "--diagnose"}, dumpUsage},
      {{"--dump", "Codex"}, dumpUsage},
      {{"--diagnose", "gpt", "claude"}, diagnoseUsage},
      {{"--diagnose", "openai"}, diagnoseUsage},
      // The modes that take no arguments: the usage line alone, before any check starts.
      {{"--check-update", "extra"}, checkUpdateUsage},
      {{"--check-update", "--probe"}, checkUpdateUsage},
      {{"--test-analytics", "foo"}, testAnalyticsUsage},
      {{"--test-analytics", "--check-update"}, testAnalyticsUsage},
  };
  for (const auto& [arguments, usage] : cases) {
    const auto result = meterly(arguments);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(arguments);
    EXPECT_EQ(result.stderrText, usage);
    EXPECT_EQ(result.stdoutText, "");
  }
}

TEST_F(CommandLineRunTest, DumpOfAdminApiWithoutKeyIsNotConfiguredAndExitsOne) {
  const auto result = meterly({"--dump", "anthropicAPI"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.stdoutText,
            "== Anthropic API（按量计费） [notConfigured] \n"
            "  ! 未配置 Anthropic Admin Key（点右上角齿轮填写）\n\n");
}

TEST_F(CommandLineRunTest, DumpWithoutKindPrintsEveryKindInOrder) {
  const auto result = meterly({"--dump"});
  EXPECT_EQ(result.status, 0);
  const auto& text = result.stdoutText;
  const auto codex = text.find("== ChatGPT / Codex 订阅 [");
  const auto claude = text.find("== Claude 订阅（Claude Code） [");
  const auto api = text.find("== Anthropic API（按量计费） [");
  const auto agy = text.find("== Antigravity 模型额度 [");
  ASSERT_NE(codex, std::string::npos) << text;
  ASSERT_NE(agy, std::string::npos) << text;
  EXPECT_LT(codex, claude);
  EXPECT_LT(claude, api);
  EXPECT_LT(api, agy);
}

}  // namespace
}  // namespace meterly
