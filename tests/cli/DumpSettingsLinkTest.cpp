#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/util/Shell.h"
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

}  // namespace
}  // namespace meterly
