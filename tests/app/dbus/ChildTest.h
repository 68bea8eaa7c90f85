#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/util/Shell.h"

namespace meterly::test {

// Some tests need a process of their own: the app on the X11 platform of a display of the test's
// own, or an app that a signal ends. Such a test runs a second copy of this test program with one
// test selected and `childVariable` set; that test does the work there and is skipped anywhere
// else.
//
//   TEST(ThingChild, DoesIt) { if (!inChildTest()) GTEST_SKIP() << childOnly; ... }
//   const Shell::Result run = runChildTest("ThingChild.DoesIt", {{"QT_QPA_PLATFORM", "xcb"}});
inline constexpr const char* childVariable = "METERLY_TEST_CHILD";
inline constexpr const char* childOnly = "runs in the process its parent test starts";

inline bool inChildTest() { return std::getenv(childVariable) != nullptr; }

inline std::string thisTestProgram() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

inline std::vector<std::string> childTestArguments(const std::string& test) {
  return {"--gtest_filter=" + test};
}

// The variables that give a child test the temporary home `home` through its start: a child whose
// platform thread runs from the start may not set them itself (TestEnvironment.h).
inline std::map<std::string, std::string> childHome(const std::string& home,
                                                    std::map<std::string, std::string> more) {
  more.insert({{"HOME", home},
               {"XDG_CONFIG_HOME", home + "/.config"},
               {"CODEX_HOME", home + "/.codex"},
               {"CLAUDE_CONFIG_DIR", home + "/.claude"},
               {"XDG_RUNTIME_DIR", ""},
               {"METERLY_ENDPOINTS", home + "/endpoints.json"}});
  return more;
}

// Our environment with `changes` (an empty value removes the variable) and the child's mark.
inline Shell::Environment childTestEnvironment(const std::map<std::string, std::string>& changes) {
  Shell::Environment env = Shell::childEnvironment();
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  env[childVariable] = "1";
  return env;
}

// Runs the test in a child and waits for it (two minutes at most).
inline Shell::Result runChildTest(const std::string& test, const std::map<std::string, std::string>& changes) {
  return Shell::run(thisTestProgram(), childTestArguments(test), 120, std::nullopt,
                    childTestEnvironment(changes))
      .value_or(Shell::Result{});
}

// Whether the child ran its test and passed (not skipped, not failed).
inline bool childPassed(const Shell::Result& run) {
  return run.status == 0 && run.stdoutText.find("[  PASSED  ] 1 test") != std::string::npos &&
         run.stdoutText.find("[  SKIPPED ]") == std::string::npos;
}

}  // namespace meterly::test
