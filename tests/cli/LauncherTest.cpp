#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/util/Shell.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace meterly {
namespace {

// The `meterly` command runs the command-line modes itself and hands the process to the tray
// program only without a switch; both programs are laid out as in the build folder or as in an
// installed prefix.
class LauncherTest : public ::testing::Test {
 protected:
  Shell::Environment environment() {
    auto env = test::userEnvironment();
    env["METERLY_ENDPOINTS"] = home.writeFile("endpoints.json", test::unreachableEndpoints());
    return env;
  }
  // Puts a built program at `to` (the folders made on the way): a hard link where the temporary
  // folder shares the build's file system, else a copy. The programs carry their debug
  // information, so copies of them would take hundreds of megabytes across parallel tests.
  static void place(const std::string& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    std::error_code linkError;
    fs::remove(to, linkError);
    fs::create_hard_link(from, to, linkError);
    if (linkError) {
      fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }
  }
  // A stand-in tray program that prints how it was started.
  static void fakeGui(const fs::path& at) {
    fs::create_directories(at.parent_path());
    test::writeWholeFile(at.string(), "#!/bin/sh\necho \"gui $0 $*\"\n", 0755);
  }
  static Shell::Result run(const fs::path& program, const std::vector<std::string>& arguments,
                           const Shell::Environment& env) {
    return Shell::run(program.string(), arguments, 60, std::nullopt, env).value_or(Shell::Result{});
  }

  test::TempHome home;
  const fs::path root = home.root();
};

TEST_F(LauncherTest, CommandLineProgramLoadsNoGuiLibrary) {
  auto env = environment();
  env["LD_TRACE_LOADED_OBJECTS"] = "1";  // the loader lists the libraries and stops
  const auto result = run(METERLY_BINARY, {}, env);
  ASSERT_EQ(result.status, 0) << result.stderrText;
  ASSERT_NE(result.stdoutText.find("libc.so"), std::string::npos) << result.stdoutText;
  for (const char* gui : {"libQt6", "libX11", "libxcb", "libGL", "libfontconfig", "libfreetype"}) {
    EXPECT_EQ(result.stdoutText.find(gui), std::string::npos) << gui;
  }
  // Nor, at start, the keyring's, HTTP's or ICU's libraries: they are loaded when first used.
  for (const char* lazy : {"libsecret", "libglib", "libcurl", "libssl", "libicu"}) {
    EXPECT_EQ(result.stdoutText.find(lazy), std::string::npos) << lazy;
  }
}

// The keyring's libraries (libsecret, GLib) and curl with its dozens of dependencies are loaded
// only by a run that asks the keyring or sends a request; without a session bus the keyring is
// not asked at all.
TEST_F(LauncherTest, KeyringAndHttpLibrariesAreLoadedOnlyWhenUsed) {
  auto env = environment();
  env.erase("DISPLAY");
  env["XDG_RUNTIME_DIR"] = (root / "run").string();
  env["XDG_CACHE_HOME"] = (root / "cache").string();
  env["LD_DEBUG"] = "files";  // the loader names every library it loads on standard error
  const bool userBus = fs::exists("/run/user/" + std::to_string(getuid()) + "/bus");

  const auto local = run(METERLY_BINARY, {"--dump", "claude"}, env);
  EXPECT_NE(local.stdoutText.find("== Claude"), std::string::npos) << local.stdoutText;
  EXPECT_EQ(local.stderrText.find("libcurl"), std::string::npos);
  if (!userBus) {
    EXPECT_EQ(local.stderrText.find("libsecret"), std::string::npos);
  }

  const auto all = run(METERLY_BINARY, {"--dump"}, env);
  EXPECT_EQ(all.status, 0);
  EXPECT_NE(all.stdoutText.find("== [官方重置雷达] GPT"), std::string::npos) << all.stdoutText;
  EXPECT_NE(all.stderrText.find("file=libcurl.so.4"), std::string::npos);
  if (!userBus) {
    EXPECT_EQ(all.stderrText.find("libsecret"), std::string::npos);
  }
}

// A curl that cannot be loaded still gives every snapshot, every radar and the message.
TEST_F(LauncherTest, WithoutLoadableCurlEveryModeStillAnswers) {
  auto env = environment();
  const fs::path fakeLibraries = root / "fake-libraries";
  fs::create_directories(fakeLibraries);
  test::writeWholeFile((fakeLibraries / "libcurl.so.4").string(), "not a library\n", 0644);
  env["LD_LIBRARY_PATH"] = fakeLibraries.string();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> expected;  // pieces of the output, in order
  };
  const std::vector<Case> cases{
      {{"--dump"},
       0,
       {"== ChatGPT / Codex", "== Antigravity 模型额度", "== [官方重置雷达] GPT",
        "! 无法加载网络库 libcurl。", "== [官方重置雷达] Claude", "== [官方重置雷达] Antigravity"}},
      {{"--check-update"}, 0, {"检查失败: 无法加载网络库 libcurl。"}},
      {{"--dump", "claude"}, 1, {"== Claude"}},
  };
  for (const auto& c : cases) {
    const auto result = test::runMeterly(c.arguments, env);
    const auto label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(result.status, c.status) << label << result.stderrText;
    std::size_t at = 0;
    for (const auto& piece : c.expected) {
      at = result.stdoutText.find(piece, at);
      ASSERT_NE(at, std::string::npos) << label << " " << piece << "\n" << result.stdoutText;
    }
  }
}

TEST_F(LauncherTest, WithoutSwitchTheTrayProgramTakesOverFromEitherLayout) {
  struct Case {
    const char* name;
    fs::path command;  // where `meterly` is run from
    fs::path gui;      // where the tray program lies
  };
  const std::vector<Case> cases{
      {"build folder", root / "build/meterly", root / "build/meterly-gui"},
      {"installed", root / "usr/bin/meterly", root / "usr/libexec/meterly/meterly-gui"},
  };
  for (const auto& c : cases) {
    place(METERLY_BINARY, c.command);
    fakeGui(c.gui);
    const auto result = run(c.command, {"--verbose", "x y"}, environment());
    EXPECT_EQ(result.status, 0) << c.name << result.stderrText;
    EXPECT_EQ(result.stdoutText, "gui " + c.gui.string() + " --verbose x y\n") << c.name;
  }
  // A link to an installed command still finds the tray program of its prefix.
  fs::create_directories(root / "links");
  fs::create_symlink(root / "usr/bin/meterly", root / "links/meterly");
  EXPECT_EQ(run(root / "links/meterly", {}, environment()).stdoutText,
            "gui " + (root / "usr/libexec/meterly/meterly-gui").string() + " \n");
}

TEST_F(LauncherTest, MissingTrayProgramIsReportedWithStatusOne) {
  place(METERLY_BINARY, root / "alone/meterly");
  const auto result = run(root / "alone/meterly", {}, environment());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.stderrText.find("meterly-gui"), std::string::npos) << result.stderrText;
  EXPECT_EQ(result.stdoutText, "");
}

// Without a graphical session the tray program says so, and that the command-line modes work
// without one, instead of ending with Qt's abort.
TEST_F(LauncherTest, WithoutADisplayTheTrayProgramSaysSoAndEndsWithOne) {
  struct Case {
    const char* name;
    const char* display;  // nullptr: none set
  };
  const Case cases[] = {{"no display at all", nullptr}, {"a display that does not answer", ":987"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.erase(name);
    if (c.display != nullptr) env["DISPLAY"] = c.display;
    const auto result = run(METERLY_BINARY, {}, env);
    EXPECT_EQ(result.status, 1) << result.stderrText;
    EXPECT_EQ(result.stdoutText, "");
    // The last line is ours (Qt may have said what it tried first).
    const std::string& text = result.stderrText;
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    const std::size_t start = text.rfind('\n', text.size() - 2);
    const std::string line = text.substr(start == std::string::npos ? 0 : start + 1);
    EXPECT_NE(line.find("需要图形会话"), std::string::npos) << text;
    EXPECT_NE(line.find("--dump"), std::string::npos) << text;
    if (c.display == nullptr) {
      EXPECT_EQ(line, text) << "one line";
    }
  }
}

TEST_F(LauncherTest, EveryCommandLineModeRunsFromTheInstalledProgram) {
  place(METERLY_BINARY, root / "usr/bin/meterly");
  place(METERLY_GUI_BINARY, root / "usr/libexec/meterly/meterly-gui");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* expected;  // a piece of the output
  };
  const std::vector<Case> cases{
      {{"--dump", "anthropicAPI"}, 1, "== Anthropic API（按量计费） [notConfigured]"},
      {{"--dump"}, 0, "== [官方重置雷达] Antigravity"},
      {{"--check-update"}, 0, "0.1.0"},
      {{"--test-analytics"}, 0, ""},
      {{"--diagnose", "gpt"}, 0, ""},
      {{"--dump", "gpt"}, 2, ""},
  };
  for (const auto& c : cases) {
    const auto installed = run(root / "usr/bin/meterly", c.arguments, environment());
    const auto built = test::runMeterly(c.arguments, environment());
    const auto label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(installed.status, c.status) << label << installed.stderrText;
    EXPECT_NE(installed.stdoutText.find(c.expected), std::string::npos) << label << installed.stdoutText;
    EXPECT_EQ(installed.status, built.status) << label;
    EXPECT_EQ(installed.stderrText, built.stderrText) << label;
  }
}

}  // namespace
}  // namespace meterly
