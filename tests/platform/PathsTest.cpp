#include "platform/Paths.h"

#include <gtest/gtest.h>

#include "platform/OsInfo.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

TEST(PathsTest, FollowsTheEnvironmentAndIgnoresRelativeValues) {
  test::TempHome home({.runtimeDir = true, .toolHomes = true});
  test::ScopedEnv env;
  EXPECT_EQ(Paths::home(), home.home());
  EXPECT_EQ(Paths::configHome(), home.configHome());
  EXPECT_EQ(Paths::appConfigDir(), home.configHome() + "/meterly");
  EXPECT_EQ(Paths::runtimeDir(), home.runtimeDir());

  env.set("HOME", home.home() + "//");
  env.set("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
  env.set("TMPDIR", home.root() + "/");
  EXPECT_EQ(Paths::home(), home.home());
  EXPECT_EQ(Paths::configHome(), home.home() + "/.config");
  EXPECT_EQ(Paths::tempDir(), home.root());

  env.set("XDG_RUNTIME_DIR", home.root() + "/missing");  // not an existing folder
  EXPECT_EQ(Paths::runtimeDir(), home.root());
  env.set("TMPDIR", "tmp");
  EXPECT_EQ(Paths::runtimeDir(), "/tmp");

  env.set("HOME", std::nullopt);  // the password database answers
  EXPECT_FALSE(Paths::home().empty());
  EXPECT_EQ(Paths::home().front(), '/');
}

TEST(PathsTest, ExpandsALeadingTildeOnly) {
  struct Case {
    const char* path;
    const char* home;
    const char* expanded;
  };
  const Case cases[] = {
      {"~", "/home/u", "/home/u"},
      {"~/", "/home/u", "/home/u/"},
      {"~/cfg/claude", "/home/u", "/home/u/cfg/claude"},
      {"~/cfg", "/home/u/", "/home/u/cfg"},
      {"~/cfg", "/", "/cfg"},
      {"~user/cfg", "/home/u", "~user/cfg"},
      {"/srv/~/cfg", "/home/u", "/srv/~/cfg"},
      {"cfg/~", "/home/u", "cfg/~"},
      {"", "/home/u", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Paths::expandTilde(c.path, c.home), c.expanded) << c.path;
}

// The one rule of where Claude Code keeps its files; the logs, the credentials and the
// diagnosis' settings each look in these folders, in this order.
TEST(PathsTest, ClaudeCodeFoldersPutTheConfiguredOneFirst) {
  struct Case {
    const char* name;
    std::optional<std::string> configDir;  // CLAUDE_CONFIG_DIR; unset when absent
    const char* home;
    std::vector<std::string> folders;
  };
  const std::vector<std::string> usual{"/home/u/.claude", "/home/u/.config/claude"};
  const auto withFirst = [&usual](std::string first) {
    std::vector<std::string> folders{std::move(first)};
    folders.insert(folders.end(), usual.begin(), usual.end());
    return folders;
  };
  const Case cases[] = {
      {"unset", std::nullopt, "/home/u", usual},
      {"empty", "", "/home/u", usual},
      {"blank", " \t\n\u3000", "/home/u", usual},
      {"home with a trailing slash", std::nullopt, "/home/u/", usual},
      {"absolute", "/srv/claude", "/home/u", withFirst("/srv/claude")},
      {"trailing slashes", "/srv/claude//", "/home/u", withFirst("/srv/claude")},
      {"trimmed", " \u00A0/srv/claude\n", "/home/u", withFirst("/srv/claude")},
      {"tilde", "~", "/home/u", withFirst("/home/u")},
      {"under the home", "  ~/cfg/claude \n", "/home/u", withFirst("/home/u/cfg/claude")},
      {"another user's home", "~other/claude", "/home/u", withFirst("~other/claude")},
      {"relative", "cfg/claude", "/home/u", withFirst("cfg/claude")},
      {"root home", std::nullopt, "/", {"/.claude", "/.config/claude"}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> env{{"HOME", "/elsewhere"}};  // the home comes as given
    if (c.configDir) env["CLAUDE_CONFIG_DIR"] = *c.configDir;
    EXPECT_EQ(Paths::claudeCodeFolders(c.home, env), c.folders) << c.name;
    const auto configured = Paths::configuredClaudeCodeFolder(c.home, env);
    EXPECT_EQ(configured.has_value(), c.folders.size() == 3) << c.name;
    if (configured) {
      EXPECT_EQ(*configured, c.folders.front()) << c.name;
    }
  }
  EXPECT_EQ(Paths::joinPath("/srv/x/", "a/b"), "/srv/x/a/b");
  EXPECT_EQ(Paths::joinPath("/", "a"), "/a");
}

TEST(OsInfoTest, DescribesTheRunningSystem) {
  EXPECT_EQ(OsInfo::platform(), "linux");
  EXPECT_FALSE(OsInfo::architecture().empty());
  EXPECT_FALSE(OsInfo::osVersion().empty());
}

}  // namespace
}  // namespace meterly
