// Start at login against a temporary XDG_CONFIG_HOME: the entry written, read back and removed,
// what a folder that cannot be written gives, and entries that desktop-file-validate accepts.
#include "platform/Autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

#include "core/util/Shell.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* entry = ::readdir(d)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
    }
    ::closedir(d);
  }
  return names;
}

// desktop-file-validate's verdict on a file: empty when it has nothing to say.
std::string validate(const std::string& path) {
  const auto result = Shell::run("/usr/bin/desktop-file-validate", {path}, 30);
  if (!result) return "desktop-file-validate could not be started (package desktop-file-utils)";
  return result->status == 0 ? result->stdoutText + result->stderrText
                             : "status " + std::to_string(result->status) + ": " + result->stdoutText;
}

// Runs `step` as a user who may not write where root may (root writes every folder), and hands
// back the text it produced.
std::string asUnprivilegedUser(const std::function<std::string()>& step) {
  if (::geteuid() != 0) return step();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string text = step();
    const ssize_t written = ::write(pipeFds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
  return text;
}

TEST(AutostartTest, ExecArgumentsAreQuotedAsTheDesktopEntrySpecificationAsks) {
  struct Case {
    const char* argument;
    const char* written;
  };
  for (const Case c : {
           Case{"/usr/bin/meterly", "/usr/bin/meterly"},
           Case{"/home/u/.local/bin/meterly", "/home/u/.local/bin/meterly"},
           Case{"/home/u/my apps/meterly", "\"/home/u/my apps/meterly\""},
           // Inside quotes " ` $ \ take a backslash; the file then doubles every backslash.
           Case{"/opt/a\"b/meterly", "\"/opt/a\\\\\"b/meterly\""},
           Case{"/opt/$HOME/meterly", "\"/opt/\\\\$HOME/meterly\""},
           Case{"/opt/a`b`/meterly", "\"/opt/a\\\\`b\\\\`/meterly\""},
           Case{"/opt/a\\b/meterly", "\"/opt/a\\\\\\\\b/meterly\""},
           Case{"/opt/it's/meterly", "\"/opt/it's/meterly\""},
           Case{"/opt/100%/meterly", "/opt/100%%/meterly"},
           Case{"/opt/100% sure/meterly", "\"/opt/100%% sure/meterly\""},
           Case{"/opt/tab\there/meterly", "\"/opt/tab\\there/meterly\""},
           Case{"/opt/新建 文件夹/meterly", "\"/opt/新建 文件夹/meterly\""},
       }) {
    EXPECT_EQ(Autostart::execArgument(c.argument), c.written) << c.argument;
  }
}

TEST(AutostartTest, RegisterReadAndUnregisterTheEntry) {
  test::TempHome home;
  const std::string path = Autostart::entryPath();
  EXPECT_EQ(path, home.configHome() + "/autostart/meterly.desktop");
  EXPECT_FALSE(Autostart::isEnabled());
  EXPECT_EQ(Autostart::disable(), std::nullopt) << "removing what is not there is no failure";

  EXPECT_EQ(Autostart::enable("/home/u/my apps/meterly"), std::nullopt);
  EXPECT_TRUE(Autostart::isEnabled());
  const auto text = home.readFile(path);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\nExec=\"/home/u/my apps/meterly\"\n"), std::string::npos) << *text;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(filesIn(home.configHome() + "/autostart"), std::vector<std::string>{"meterly.desktop"})
      << "no temporary file is left beside it";

  // Written again over the old one, for another place of the program.
  EXPECT_EQ(Autostart::enable("/usr/bin/meterly"), std::nullopt);
  EXPECT_NE(home.readFile(path)->find("\nExec=/usr/bin/meterly\n"), std::string::npos);

  EXPECT_EQ(Autostart::disable(), std::nullopt);
  EXPECT_FALSE(Autostart::isEnabled());
  EXPECT_FALSE(home.readFile(path));
}

TEST(AutostartTest, AnEntrySwitchedOffByTheDesktopReadsAsOff) {
  test::TempHome home;
  const std::string relative = ".config/autostart/meterly.desktop";
  struct Case {
    const char* text;
    bool enabled;
  };
  for (const Case c : {
           Case{"[Desktop Entry]\nType=Application\nExec=meterly\n", true},
           Case{"[Desktop Entry]\nType=Application\nExec=meterly\nHidden=true\n", false},
           Case{"[Desktop Entry]\nExec=meterly\nX-GNOME-Autostart-enabled=false\n", false},
           Case{"[Desktop Entry]\nExec=meterly\nX-GNOME-Autostart-enabled = false\n", false},
           Case{"[Desktop Entry]\nExec=meterly\nHidden=false\n", true},
           // Another group's keys are not the entry's.
           Case{"[Desktop Entry]\nExec=meterly\n[Desktop Action x]\nHidden=true\n", true},
       }) {
    home.writeFile(relative, c.text);
    EXPECT_EQ(Autostart::isEnabled(), c.enabled) << c.text;
  }
}

TEST(AutostartTest, AFolderThatCannotBeWrittenGivesTheReason) {
  test::TempHome home;
  // The temporary home must be reachable for the user the step runs as.
  ASSERT_EQ(::chmod(home.root().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(home.home().c_str(), 0755), 0);
  const std::string folder = home.configHome() + "/autostart";
  ::mkdir(home.configHome().c_str(), 0755);
  ASSERT_EQ(::chmod(home.configHome().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
  const std::string path = folder + "/meterly.desktop";

  EXPECT_EQ(asUnprivilegedUser([] { return Autostart::enable("/usr/bin/meterly").value_or("<none>"); }),
            "无法写入 " + path + "（没有写入权限）");
  EXPECT_FALSE(Autostart::isEnabled());
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{});

  // An entry that is there but may not be removed.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(Autostart::enable("/usr/bin/meterly"), std::nullopt);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  EXPECT_EQ(asUnprivilegedUser([] { return Autostart::disable().value_or("<none>"); }),
            "无法删除 " + path + "（没有写入权限）");
  EXPECT_TRUE(Autostart::isEnabled());
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}

TEST(AutostartTest, AFileWhereTheFolderBelongsGivesTheReason) {
  test::TempHome home;
  home.writeFile(".config/autostart", "not a folder");
  EXPECT_EQ(Autostart::enable("/usr/bin/meterly"),
            "无法写入 " + Autostart::entryPath() + "（路径中有一项不是文件夹）");
}

TEST(AutostartTest, APathAnEntryCannotHoldIsRefused) {
  test::TempHome home;
  EXPECT_EQ(Autostart::entryText(std::string("/opt/a\x01" "b")), std::nullopt);
  EXPECT_EQ(Autostart::entryText(std::string("/opt/\xff/meterly")), std::nullopt);
  EXPECT_NE(Autostart::enable(std::string("/opt/a\x01" "b")), std::nullopt);
  EXPECT_FALSE(Autostart::isEnabled());
}

TEST(AutostartTest, WrittenEntriesPassDesktopFileValidate) {
  test::TempHome home;
  for (const char* program : {"/usr/bin/meterly", "/home/u/my apps/meterly", "/opt/a\"$`\\b/meterly",
                              "/opt/100% sure/meterly", "/opt/新建 文件夹/meterly", "/opt/line\nbreak/meterly"}) {
    ASSERT_EQ(Autostart::enable(program), std::nullopt) << program;
    EXPECT_EQ(validate(Autostart::entryPath()), "") << program << "\n" << *home.readFile(Autostart::entryPath());
  }
}

TEST(AutostartTest, ADesktopLauncherStartsTheProgramTheEntryNames) {
  test::TempHome home;
  // GLib's launcher (what GNOME and others start autostart entries with) reads Exec= back.
  // (A literal % cannot be tried this way: GLib looks for the program before it undoes "%%".)
  for (const char* folder : {"plain", "my apps", "a \"quoted\" $HOME `cmd` back\\slash 'single'", "新建 文件夹"}) {
    const std::string marker = home.path("marker");
    ::unlink(marker.c_str());
    const std::string program =
        home.writeFile(std::string(folder) + "/meterly", "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker + "'\n", 0755);
    ASSERT_EQ(Autostart::enable(program), std::nullopt);
    // The runner ends what a child leaves running once it exits: the shell stays until the
    // launched program has written its marker (or five seconds have passed).
    const auto launched = Shell::run(
        "/bin/sh",
        {"-c",
         "/usr/bin/gio launch \"$1\" || exit\n"
         "i=0; while [ ! -s \"$2\" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done",
         "sh", Autostart::entryPath(), marker},
        30, std::nullopt, Shell::Environment{{"HOME", home.home()}, {"PATH", "/usr/bin:/bin"}});
    ASSERT_TRUE(launched) << "gio (package libglib2.0-bin) is missing";
    ASSERT_EQ(launched->status, 0) << folder << ": " << launched->stderrText;
    std::optional<std::string> started;
    for (int i = 0; i < 100 && !(started = home.readFile(marker)); ++i) ::usleep(50000);
    EXPECT_EQ(started, program) << folder;
  }
}

TEST(AutostartTest, TheEntryStartsTheInstalledCommandElseTheRunningProgram) {
  test::TempHome home;
  const std::string prefix = home.path("prefix");
  const std::string gui = home.writeFile("prefix/libexec/meterly/meterly-gui", "#!/bin/sh\n", 0755);
  // Not installed beside it: the running program itself.
  EXPECT_EQ(Autostart::programFor(gui, "../../bin/meterly"), gui);
  home.writeFile("prefix/bin/meterly", "#!/bin/sh\n", 0644);
  EXPECT_EQ(Autostart::programFor(gui, "../../bin/meterly"), gui) << "not executable";
  home.writeFile("prefix/bin/meterly", "#!/bin/sh\n", 0755);
  EXPECT_EQ(Autostart::programFor(gui, "../../bin/meterly"), prefix + "/bin/meterly");
  // A build folder has the two programs side by side, with nothing at ../../bin.
  const std::string built = home.writeFile("build/meterly-gui", "#!/bin/sh\n", 0755);
  EXPECT_EQ(Autostart::programFor(built, "../../bin/meterly"), built);
}

}  // namespace
}  // namespace meterly
