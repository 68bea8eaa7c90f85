#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/util/DateUtil.h"
#include "core/util/Shell.h"
#include "platform/DefaultsStore.h"
#include "support/LoopbackServer.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

namespace fs = std::filesystem;

// `meterly --dump` reads the settings file, and a settings file that is a link to something that
// is not JSON, outside Meterly's folder (a dotfiles repository, a wrong file): the file it leads
// to keeps its name and content; the link itself is kept aside beside where it was.
TEST(DumpSettingsLinkTest, AnUnreadableLinkedFileIsNeverMovedAway) {
  test::TempHome home;
  const std::string notes = "# my notes, not JSON\n";
  const std::string target = home.writeFile("dotfiles/notes.txt", notes, 0644);
  const fs::path settings = home.path(".config/meterly/defaults.json");
  fs::create_directories(settings.parent_path());
  fs::create_symlink(target, settings);

  auto env = test::userEnvironment();
  env["METERLY_ENDPOINTS"] = home.writeFile("endpoints.json", test::unreachableEndpoints());
  const Shell::Result result = test::runMeterly({"--dump", "anthropicAPI"}, env);
  EXPECT_EQ(result.status, 1) << result.stderrText;  // no key: not configured, as without a link
  EXPECT_TRUE(result.stdoutText.starts_with("== Anthropic API（按量计费） [notConfigured] "))
      << result.stdoutText;

  EXPECT_EQ(home.readFile(target), notes);
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path("dotfiles")), fs::directory_iterator()),
            1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(settings)));
  int keptAside = 0;
  for (const auto& entry : fs::directory_iterator(settings.parent_path())) {
    if (!entry.path().filename().string().starts_with("defaults.json.corrupt-")) continue;
    ++keptAside;
    EXPECT_TRUE(fs::is_symlink(entry.symlink_status()));
    EXPECT_EQ(fs::read_symlink(entry.path()), target);
  }
  EXPECT_EQ(keptAside, 1);
}

// A settings file that is a link into a dotfiles repository, to a JSON file: a save (as the app
// makes one) goes through the link, which stays the same link, and `meterly --dump` reads the
// saved budget through it. The user's files beside the target stay byte for byte, also those
// that look like a temporary file.
TEST(DumpSettingsLinkTest, ASaveGoesThroughTheLinkAndTheDumpReadsIt) {
  test::TempHome home;
  const std::string target = home.writeFile(
      "dotfiles/meterly/defaults.json", R"({"anthropicBudget": 1, "refreshMinutes": 7})", 0644);
  const fs::path settings = home.path(".config/meterly/defaults.json");
  fs::create_directories(settings.parent_path());
  fs::create_symlink("../../dotfiles/meterly/defaults.json", settings);
  const std::string backup = "{\"anthropicBudget\": 5}\r\n\xff";
  const std::string beside[] = {home.writeFile("dotfiles/meterly/defaults.json.tmp-backup", backup),
                                home.writeFile("dotfiles/meterly/defaults.json.tmp-ABC123", "{")};

  ASSERT_TRUE(DefaultsStore(settings).set("anthropicBudget", 2.0));
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(settings)));
  EXPECT_EQ(fs::read_symlink(settings), "../../dotfiles/meterly/defaults.json");
  EXPECT_EQ(nlohmann::json::parse(*home.readFile(target)),
            (nlohmann::json{{"anthropicBudget", 2.0}, {"refreshMinutes", 7}}));

  test::LoopbackServer server;
  const std::string month = DateUtil::iso8601UTC(DateUtil::startOfMonthUTC(Date::now()));
  server.get("/v1/organizations/usage_report/messages",
             test::CannedResponse::json(R"({"data":[],"has_more":false,"next_page":null})"));
  server.get("/v1/organizations/cost_report",
             test::CannedResponse::json(R"({"data":[{"starting_at":")" + month +
                                        R"(","results":[{"currency":"USD","amount":"150"}]}],
                                        "has_more":false,"next_page":null})"));
  auto env = test::userEnvironment();
  env["ANTHROPIC_ADMIN_KEY"] = "sk-ant-admin01-test-key";
  env["METERLY_ENDPOINTS"] = home.writeFile(
      "endpoints.json", test::unreachableEndpoints({{"anthropicApi", server.origin()}}));
  const Shell::Result result = test::runMeterly({"--dump", "anthropicAPI"}, env);
  EXPECT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
  EXPECT_NE(result.stdoutText.find("  本月预算: 75.0% 已用  ("), std::string::npos)
      << result.stdoutText;
  EXPECT_NE(result.stdoutText.find(") $1.50 / $2.00"), std::string::npos) << result.stdoutText;
  EXPECT_EQ(fs::read_symlink(settings), "../../dotfiles/meterly/defaults.json");
  EXPECT_EQ(home.readFile(beside[0]), backup);
  EXPECT_EQ(home.readFile(beside[1]), "{");
}

}  // namespace
}  // namespace meterly
