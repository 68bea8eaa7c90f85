// `cmake --install` into a prefix as a user would choose one: the command, the tray program, a
// desktop entry that starts the installed command and passes desktop-file-validate, and the icon.
// Then scripts/install around it: which prefixes it refuses, what it tells about the
// applications menu, and which start-at-login entry `--remove` takes away.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/util/Shell.h"
#include "platform/Autostart.h"
#include "support/FakeExecutable.h"
#include "support/SourceTree.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

bool isExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

TEST(InstallTest, PutsTheProgramsTheDesktopEntryAndTheIconUnderThePrefix) {
  test::TempHome home;
  // A prefix with a blank in it: the entry's Exec= must quote it.
  const std::string prefix = home.path("my apps");
  // Stripped, as a package would install it: the debug information is most of the programs' size.
  const auto installed =
      Shell::run(METERLY_CMAKE_COMMAND, {"--install", METERLY_BUILD_DIR, "--prefix", prefix, "--strip"}, 300);
  ASSERT_TRUE(installed);
  ASSERT_EQ(installed->status, 0) << installed->stdoutText << installed->stderrText;

  EXPECT_TRUE(isExecutable(prefix + "/bin/meterly"));
  EXPECT_TRUE(isExecutable(prefix + "/libexec/meterly/meterly-gui"));
  const auto icon = home.readFile(prefix + "/share/icons/hicolor/scalable/apps/io.meterly.Meterly.svg");
  ASSERT_TRUE(icon);
  EXPECT_NE(icon->find("<svg"), std::string::npos);

  const std::string entryPath = prefix + "/share/applications/io.meterly.Meterly.desktop";
  const auto entry = home.readFile(entryPath);
  ASSERT_TRUE(entry);
  for (const std::string& line :
       {"Exec=" + Autostart::execArgument(prefix + "/bin/meterly"), std::string("Icon=io.meterly.Meterly"),
        std::string("Categories=Utility;"), std::string("X-GNOME-UsesNotifications=true"),
        std::string("Type=Application"), std::string("Terminal=false")}) {
    EXPECT_NE(entry->find("\n" + line + "\n"), std::string::npos) << line << "\n" << *entry;
  }
  EXPECT_NE(entry->find("Exec=\"" + prefix + "/bin/meterly\""), std::string::npos) << *entry;

  const auto verdict = Shell::run("/usr/bin/desktop-file-validate", {entryPath}, 30);
  ASSERT_TRUE(verdict) << "desktop-file-validate (package desktop-file-utils) is missing";
  EXPECT_EQ(verdict->status, 0) << verdict->stdoutText;
  EXPECT_EQ(verdict->stdoutText + verdict->stderrText, "");

  // The installed command is the one the entry starts, and it runs.
  const auto version = Shell::run(prefix + "/bin/meterly", {"--check-update"}, 60, std::nullopt,
                                   Shell::Environment{{"HOME", home.home()}, {"PATH", "/usr/bin:/bin"},
                                                      {"METERLY_ENDPOINTS", "/nonexistent"}});
  ASSERT_TRUE(version);
  EXPECT_NE(version->stdoutText.find("0.1.0"), std::string::npos) << version->stdoutText;
}

using test::sourceDir;

// scripts/install copied into a scratch tree beside a stand-in for scripts/build that only leaves
// a mark, so a test runs the real script without building anything.
struct InstallScript {
  explicit InstallScript(const test::TempHome& home) : tree(home.path("tree")) {
    std::filesystem::create_directories(tree + "/scripts");
    std::ifstream in(sourceDir() + "/scripts/install");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("#!/usr/bin/env bash"), std::string::npos) << "no scripts/install under " << sourceDir();
    test::writeWholeFile(tree + "/scripts/install", text, 0755);
    test::FakeExecutable scripts(test::FakeExecutable::InFolder{tree + "/scripts"});
    scripts.script("build", "touch \"$(dirname \"$0\")/../built\"\n");
  }

  std::optional<Shell::Result> run(const std::vector<std::string>& arguments, Shell::Environment environment) const {
    environment.emplace("PATH", "/usr/bin:/bin");
    return Shell::run(tree + "/scripts/install", arguments, 120, std::nullopt, environment);
  }
  bool built() const { return ::access((tree + "/built").c_str(), F_OK) == 0; }

  std::string tree;
};

std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().string());
  }
  return names;
}

TEST(InstallScriptTest, RefusesAPrefixThatTheInstallCannotCarryBeforeBuildingOrMakingAnything) {
  test::TempHome home;
  const InstallScript script(home);
  const std::string target = home.path("target");
  std::filesystem::create_directories(target);
  // CMake reads a backslash as a folder separator; a desktop entry holds neither control
  // characters other than tab and line feed nor bytes that are not UTF-8.
  for (const std::string& prefix : {target + "/my\\apps", target + "/my\rapps", target + "/my\xff" + "apps"}) {
    SCOPED_TRACE(prefix);
    const auto result = script.run({"--prefix", prefix}, {{"HOME", home.home()}, {"METERLY_BUILD_DIR", METERLY_BUILD_DIR}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 2) << result->stdoutText;
    EXPECT_NE(result->stderrText.find("cannot use the prefix"), std::string::npos) << result->stderrText;
    EXPECT_NE(result->stderrText.find("without a backslash"), std::string::npos) << result->stderrText;
    EXPECT_EQ(result->stdoutText, "");
    EXPECT_FALSE(script.built());
    EXPECT_EQ(entriesOf(target), std::vector<std::string>{});
  }
}

TEST(InstallScriptTest, SaysWhenTheApplicationsMenuDoesNotReadThePrefix) {
  test::TempHome home;
  const InstallScript script(home);
  // A build folder whose install puts nothing anywhere: only the script's last words matter here.
  const std::string build = home.path("build");
  std::filesystem::create_directories(build);
  test::writeWholeFile(build + "/cmake_install.cmake", "", 0644);
  const std::string prefix = home.path("apps");
  const std::string local = home.path(".local");
  struct Case {
    const char* what;
    std::optional<std::string> prefix;  // absent: the default, ~/.local
    std::optional<std::string> dataDirs;
    std::optional<std::string> dataHome;
    std::optional<std::string> hintFor;  // the share folder the note names, absent: no note
  };
  const std::vector<Case> cases = {
      {"XDG_DATA_DIRS unset", prefix, {}, {}, prefix + "/share"},
      {"XDG_DATA_DIRS without it", prefix, "/usr/local/share:/usr/share", {}, prefix + "/share"},
      {"XDG_DATA_DIRS with it", prefix, "/usr/share:" + prefix + "/share/", {}, {}},
      {"XDG_DATA_HOME is its share", prefix, "/usr/share", prefix + "/share", {}},
      {"~/.local", {}, {}, {}, {}},
      {"~/.local while XDG_DATA_HOME is elsewhere", {}, {}, home.path("data"), local + "/share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shell::Environment environment{{"HOME", home.home()}, {"METERLY_BUILD_DIR", build}};
    if (c.dataDirs) environment.emplace("XDG_DATA_DIRS", *c.dataDirs);
    if (c.dataHome) environment.emplace("XDG_DATA_HOME", *c.dataHome);
    std::vector<std::string> arguments;
    if (c.prefix) arguments = {"--prefix", *c.prefix};
    const auto result = script.run(arguments, environment);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 0) << result->stdoutText << result->stderrText;
    EXPECT_NE(result->stdoutText.find("Meterly installed in " + c.prefix.value_or(local)), std::string::npos)
        << result->stdoutText;
    const std::size_t note = result->stdoutText.find("is not in XDG_DATA_DIRS");
    if (c.hintFor) {
      EXPECT_NE(result->stdoutText.find("Note: " + *c.hintFor + " is not in XDG_DATA_DIRS"), std::string::npos)
          << result->stdoutText;
    } else {
      EXPECT_EQ(note, std::string::npos) << result->stdoutText;
    }
  }
}

TEST(InstallScriptTest, RemoveTakesAwayOnlyTheStartAtLoginEntryThatStartsThisPrefix) {
  test::TempHome home;
  const InstallScript script(home);
  // Characters that the entry's Exec= quotes or escapes.
  const std::string prefix = home.path("my \"apps\" $1 100%");
  const std::string link = home.path("apps-link");
  std::filesystem::create_directories(prefix + "/bin");
  std::filesystem::create_directory_symlink(prefix, link);
  const std::string entryPath = home.configHome() + "/autostart/meterly.desktop";
  struct Case {
    const char* what;
    std::string prefixArgument;
    std::string entryStarts;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"this prefix", prefix, prefix + "/bin/meterly", true},
      {"this prefix, named through a link", link, prefix + "/bin/meterly", true},
      {"another prefix", prefix, home.path("other/bin/meterly"), false},
      {"a prefix that starts with this one's name", prefix, prefix + "-old/bin/meterly", false},
      {"a build folder's tray program", prefix, METERLY_GUI_BINARY, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto text = Autostart::entryText(c.entryStarts);
    ASSERT_TRUE(text);
    home.writeFile(entryPath, *text);
    const auto result = script.run({"--remove", "--prefix", c.prefixArgument},
                                   {{"HOME", home.home()}, {"XDG_CONFIG_HOME", home.configHome()}});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 0) << result->stdoutText << result->stderrText;
    EXPECT_EQ(home.readFile(entryPath).has_value(), !c.removed) << result->stdoutText;
    EXPECT_EQ(result->stdoutText.find("left in place") != std::string::npos, !c.removed) << result->stdoutText;
    EXPECT_FALSE(script.built());
  }
}

// The regular files under `folder`, by their names below it, with their contents.
std::map<std::string, std::string> filesOf(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    files[std::filesystem::relative(entry.path(), folder).string()] =
        std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return files;
}

TEST(InstallScriptTest, RemoveLeavesThePrefixsFilesAsTheInstallFoundThem) {
  test::TempHome home;
  const InstallScript script(home);
  // A build folder whose install puts Meterly's files in place as the real one names them.
  const std::string build = home.path("build");
  std::filesystem::create_directories(build);
  test::writeWholeFile(build + "/cmake_install.cmake", R"(
    file(WRITE "${CMAKE_INSTALL_PREFIX}/bin/meterly" "")
    file(WRITE "${CMAKE_INSTALL_PREFIX}/libexec/meterly/meterly-gui" "")
    file(WRITE "${CMAKE_INSTALL_PREFIX}/share/applications/io.meterly.Meterly.desktop"
         "[Desktop Entry]\nType=Application\nName=Meterly\nExec=meterly\n")
    file(WRITE "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/scalable/apps/io.meterly.Meterly.svg" "<svg/>")
  )", 0644);
  const std::string other =
      "[Desktop Entry]\nType=Application\nName=Other\nExec=other %u\nMimeType=x-scheme-handler/other;\n";
  struct Case {
    const char* what;
    std::map<std::string, std::string> before;  // the prefix's files before the install
    bool cacheOfTheOthers;  // the applications folder's MIME cache made from the files before
  };
  const std::vector<Case> cases = {
      {"a fresh prefix", {}, false},
      {"a prefix with another application", {{"share/applications/other.desktop", other}}, true},
      {"a prefix with a cache of no entry", {{"share/applications/mimeinfo.cache", "[MIME Cache]\n"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string prefix = home.path(std::string("prefix ") + c.what);
    std::filesystem::create_directories(prefix + "/share/applications");
    for (const auto& [name, text] : c.before) test::writeWholeFile(prefix + "/" + name, text, 0644);
    if (c.cacheOfTheOthers) {
      const auto made = Shell::run("/usr/bin/update-desktop-database", {prefix + "/share/applications"}, 60);
      ASSERT_TRUE(made) << "update-desktop-database (package desktop-file-utils) is missing";
      ASSERT_EQ(made->status, 0) << made->stderrText;
    }
    const auto before = filesOf(prefix);
    ASSERT_EQ(before.contains("share/applications/mimeinfo.cache"), !c.before.empty());

    const Shell::Environment environment{{"HOME", home.home()}, {"METERLY_BUILD_DIR", build},
                                         {"XDG_CONFIG_HOME", home.configHome()}};
    const auto installed = script.run({"--prefix", prefix}, environment);
    ASSERT_TRUE(installed);
    ASSERT_EQ(installed->status, 0) << installed->stdoutText << installed->stderrText;
    // The install refreshed the menu's cache, making one where there was none.
    ASSERT_TRUE(filesOf(prefix).contains("share/applications/mimeinfo.cache"));

    const auto removed = script.run({"--remove", "--prefix", prefix}, environment);
    ASSERT_TRUE(removed);
    ASSERT_EQ(removed->status, 0) << removed->stdoutText << removed->stderrText;
    EXPECT_EQ(filesOf(prefix), before);
  }
}

}  // namespace
}  // namespace meterly
