// `cmake --install` into a prefix as a user would choose one: the command, the tray program, a
// desktop entry that starts the installed command and passes desktop-file-validate, and the icon.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/util/Shell.h"
#include "platform/Autostart.h"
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

}  // namespace
}  // namespace meterly
