#include "support/TestEnvironment.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace meterly::test {
namespace {

// Set while a helper makes a change it has checked, so that the check of the raw calls below
// does not read the threads a second time.
thread_local bool checkedChange = false;

struct CheckedChange {
  CheckedChange() { checkedChange = true; }
  ~CheckedChange() { checkedChange = false; }
  CheckedChange(const CheckedChange&) = delete;
  CheckedChange& operator=(const CheckedChange&) = delete;
};

// Restores owed by helpers that went while other threads ran. Kept on the heap for the whole
// run: helpers may go while statics are destroyed.
std::map<std::string, std::optional<std::string>>& owed() {
  static auto& restores = *new std::map<std::string, std::optional<std::string>>();
  return restores;
}

void apply(const std::string& name, const std::optional<std::string>& value) {
  const CheckedChange checked;
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

void payOwedRestores() {
  for (const auto& [name, value] : owed()) apply(name, value);
  owed().clear();
}

std::string describe(const std::vector<std::string>& threads) {
  std::string text;
  for (const std::string& thread : threads) text += (text.empty() ? "" : ", ") + thread;
  return text;
}

// Fails the running test when a change that no helper checked meets other threads.
void checkRawChange(const char* call, const char* name) noexcept {
  if (checkedChange) return;
  try {
    const std::vector<std::string> threads = threadsThatMayReadTheEnvironment();
    if (threads.empty()) return;
    const std::string message = std::string(call) + "(" + (name ? name : "") +
                                ") while other threads may read the environment (" +
                                describe(threads) +
                                "); see the rule in tests/support/TestEnvironment.h";
    std::fprintf(stderr, "%s\n", message.c_str());
    ADD_FAILURE() << message;
  } catch (...) {
    std::fprintf(stderr, "%s: cannot tell which threads run\n", call);
  }
}

template <typename Function>
Function real(const char* symbol) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

// The standard output of this program run with `arguments`, or absent when it failed.
std::optional<std::string> outputOf(const std::vector<std::string>& arguments) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::execv(self.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return output;
}

// The full names in the output of --gtest_list_tests: "Suite." lines, then indented test names,
// either followed by "  # ..." for parameters.
std::vector<std::string> listedTests(const std::string& listing) {
  std::vector<std::string> names;
  std::istringstream lines(listing);
  std::string suite;
  for (std::string line; std::getline(lines, line);) {
    if (const auto comment = line.find("  #"); comment != std::string::npos) line.erase(comment);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) continue;
    if (line.front() != ' ') {
      suite = line;
    } else {
      names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
  }
  return names;
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Whether the task has begun to end: a joined thread can still be listed for a moment after the
// join returned, but it runs no code of the program any more (PF_EXITING among its flags, the
// ninth field of its stat line, or the state of an ended task).
bool isEnding(const std::string& tid) {
  std::ifstream file("/proc/self/task/" + tid + "/stat");
  std::string line;
  if (!std::getline(file, line)) return true;  // gone
  const auto afterName = line.rfind(')');
  if (afterName == std::string::npos) return false;
  std::istringstream fields(line.substr(afterName + 1));
  std::string state;
  long long skipped = 0;
  unsigned long long flags = 0;
  fields >> state >> skipped >> skipped >> skipped >> skipped >> skipped >> flags;
  constexpr unsigned long long kExiting = 0x4;  // PF_EXITING
  return state == "Z" || state == "X" || (fields && (flags & kExiting) != 0);
}

int runOne(const std::vector<std::string>& arguments) {
  // By its path, not through /proc/self/exe, so that it keeps its name.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execv(self.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0) return 1;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

void nameThisThreadEnvironmentFree(const std::string& what) {
  const std::string name = (std::string(kEnvironmentFreeThread) + what).substr(0, 15);
  ::pthread_setname_np(::pthread_self(), name.c_str());
}

std::vector<std::string> threadsThatMayReadTheEnvironment() {
  std::vector<std::string> threads;
  const std::string self = std::to_string(::syscall(SYS_gettid));
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) throw std::runtime_error("cannot read /proc/self/task");
  while (const dirent* entry = ::readdir(tasks)) {
    const std::string tid = entry->d_name;
    if (tid == "." || tid == ".." || tid == self) continue;
    std::string name;
    std::ifstream comm("/proc/self/task/" + tid + "/comm");
    std::getline(comm, name);
    if (!comm) continue;  // ended meanwhile
    if (startsWith(name, kEnvironmentFreeThread) || isEnding(tid)) continue;
    threads.push_back(tid + " " + name);
  }
  ::closedir(tasks);
  return threads;
}

void requireNoOtherThreads(const std::string& what) {
  const std::vector<std::string> threads = threadsThatMayReadTheEnvironment();
  if (threads.empty()) return;
  throw std::logic_error(what + " changes the environment while other threads may read it (" +
                         describe(threads) +
                         "): make it before anything that starts a thread (see the rule in "
                         "tests/support/TestEnvironment.h)");
}

void changeEnvironment(const std::string& name, const std::optional<std::string>& value) {
  requireNoOtherThreads("setting " + name);
  payOwedRestores();
  apply(name, value);
}

bool restoreEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (!threadsThatMayReadTheEnvironment().empty()) {
    // Later restores of a name come from helpers made earlier: the last one is the one owed.
    owed()[name] = value;
    return false;
  }
  payOwedRestores();
  apply(name, value);
  return true;
}

std::optional<std::string> settledValue(const std::string& name) {
  if (const auto it = owed().find(name); it != owed().end()) return it->second;
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<int> runEachTestInItsOwnProcess(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (startsWith(argument, "--gtest_list_tests") ||
        startsWith(argument, "--gtest_internal_run_death_test")) {
      return std::nullopt;
    }
  }
  // A filter without patterns names one test at most (CTest runs each test so): no listing.
  const std::string filter = GTEST_FLAG_GET(filter);
  if (filter.find_first_of("*?:-") == std::string::npos) return std::nullopt;
  std::vector<std::string> listing = arguments;
  listing.push_back("--gtest_list_tests");
  const std::optional<std::string> output = outputOf(listing);
  if (!output) return std::nullopt;  // the program itself reports what is wrong
  std::vector<std::string> names;
  for (std::string& name : listedTests(*output)) {
    if (name.find("DISABLED_") == std::string::npos || GTEST_FLAG_GET(also_run_disabled_tests)) {
      names.push_back(std::move(name));
    }
  }
  if (names.size() <= 1) return std::nullopt;

  std::vector<std::string> common;
  for (const std::string& argument : arguments) {
    if (startsWith(argument, "--gtest_filter=") || startsWith(argument, "--gtest_repeat=") ||
        startsWith(argument, "--gtest_output=")) {
      continue;
    }
    common.push_back(argument);
  }
  common.push_back("--gtest_repeat=1");
  std::vector<std::string> failed;
  const int repeat = GTEST_FLAG_GET(repeat);
  for (int round = 0; repeat < 0 || round < repeat; ++round) {
    for (const std::string& name : names) {
      std::vector<std::string> one = common;
      one.push_back("--gtest_filter=" + name);
      if (const int status = runOne(one); status != 0) {
        failed.push_back(name + " (exit status " + std::to_string(status) + ")");
        if (GTEST_FLAG_GET(fail_fast)) break;
      }
    }
    if (!failed.empty() && GTEST_FLAG_GET(fail_fast)) break;
  }
  std::printf("[==========] %zu tests, each in a process of its own\n", names.size());
  for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
  if (failed.empty()) std::printf("[  PASSED  ] %zu tests.\n", names.size());
  std::fflush(stdout);
  return failed.empty() ? 0 : 1;
}

}  // namespace meterly::test

// Every other change of the environment a test program makes is checked as well (rule 5). The
// program's own definitions come before the C library's, also for the calls made by Qt.
extern "C" {

int setenv(const char* name, const char* value, int overwrite) noexcept {
  static const auto next = meterly::test::real<int (*)(const char*, const char*, int)>("setenv");
  meterly::test::checkRawChange("setenv", name);
  return next(name, value, overwrite);
}

int unsetenv(const char* name) noexcept {
  static const auto next = meterly::test::real<int (*)(const char*)>("unsetenv");
  meterly::test::checkRawChange("unsetenv", name);
  return next(name);
}

int putenv(char* assignment) noexcept {
  static const auto next = meterly::test::real<int (*)(char*)>("putenv");
  meterly::test::checkRawChange("putenv", assignment);
  return next(assignment);
}

}  // extern "C"
