#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

#include "support/TestEnvironment.h"

namespace meterly::test {

// A new private folder "<prefix>-XXXXXX" under $TMPDIR (when it is absolute) or /tmp; throws
// when it cannot be made.
std::string makeTempFolder(const std::string& prefix);

// Creates or truncates the file (close-on-exec), writes `contents` and gives it `mode`; throws
// when that fails.
void writeWholeFile(const std::string& path, const std::string& contents, mode_t mode);

// Sets and restores environment variables: every variable it touched gets its old value (or is
// unset again) when it goes. It follows the rule of TestEnvironment.h: a change while other
// threads may read the environment throws, and a restore then is owed until the process is quiet.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

  // Absent value = unset.
  void set(const std::string& name, const std::optional<std::string>& value);
  // Puts every variable back now (or owes it); true when all were put back.
  bool restore();

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A temporary home folder for the code under test. While it lives, HOME, XDG_CONFIG_HOME,
// CODEX_HOME and CLAUDE_CONFIG_DIR point into it (and XDG_RUNTIME_DIR too when asked for);
// everything is restored and the folder removed when it goes. Made before anything that starts a
// thread (TestEnvironment.h); it throws otherwise.
class TempHome {
 public:
  struct Options {
    bool runtimeDir = false;  // false: XDG_RUNTIME_DIR is unset
    bool toolHomes = true;    // false: CODEX_HOME and CLAUDE_CONFIG_DIR are unset
  };

  TempHome();
  explicit TempHome(Options options);
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome();

  const std::string& root() const { return root_; }              // the scratch folder
  const std::string& home() const { return home_; }              // HOME
  std::string configHome() const { return home_ + "/.config"; }  // XDG_CONFIG_HOME
  std::string codexHome() const { return home_ + "/.codex"; }    // CODEX_HOME
  std::string claudeConfigDir() const { return home_ + "/.claude"; }  // CLAUDE_CONFIG_DIR
  std::string runtimeDir() const { return root_ + "/run"; }      // XDG_RUNTIME_DIR when asked

  // `relative` joined to the home folder (an absolute path is returned as it is).
  std::string path(const std::string& relative) const;

  // Writes a file below the home folder (parents made as needed) and returns its full path.
  std::string writeFile(const std::string& relative, const std::string& contents,
                        mode_t mode = 0644) const;
  // The file's contents; absent when it cannot be read.
  std::optional<std::string> readFile(const std::string& relative) const;

  // Sets (or unsets) another variable for the life of this home.
  void setEnv(const std::string& name, const std::optional<std::string>& value) {
    env_.set(name, value);
  }

 private:
  std::string root_;
  std::string home_;
  ScopedEnv env_;
};

}  // namespace meterly::test
