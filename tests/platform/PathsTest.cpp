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

TEST(OsInfoTest, DescribesTheRunningSystem) {
  EXPECT_EQ(OsInfo::platform(), "linux");
  EXPECT_FALSE(OsInfo::architecture().empty());
  EXPECT_FALSE(OsInfo::osVersion().empty());
}

}  // namespace
}  // namespace meterly
