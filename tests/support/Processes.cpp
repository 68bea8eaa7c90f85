/*
 * Linux helpers for tests that drive child processes. Waits poll every 10 ms until a process has
 * ended or a file exists. BackgroundProcess spawns a program with its standard streams on
 * /dev/null and optionally blocked signals, and kills and reaps it if it was never reaped.
 * WithoutPermissionOverride removes two file-permission capabilities from the effective set for
 * its lifetime and puts them back afterwards.
 */
#include "support/Processes.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace meterly::test {

namespace {

constexpr auto step = std::chrono::milliseconds(10);

// Whether the process is gone or a zombie.
bool ended(pid_t pid) {
  // Signal 0 only checks existence; ESRCH means the process is gone. Otherwise the state letter in
  // /proc stat follows the last ')' and a space, since the name in parentheses may hold either;
  // 'Z' is a zombie and 'X' is dead.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  // Without a ')' the process counts as ended only if the file could not be read at all.
  if (close == std::string::npos) return !stat.good() && text.empty();
  return text.size() > close + 2 && (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

template <typename Check>
bool within(std::chrono::milliseconds limit, Check check) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

int capabilityCall(long call, __user_cap_data_struct* data) {
  // Version 3 takes two data structs covering 64 capability bits; pid 0 means the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return static_cast<int>(::syscall(call, &header, data));
}

}  // namespace

bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
  return within(limit, [pid] { return ended(pid); });
}

std::optional<std::string> awaitFile(const std::string& path, std::chrono::milliseconds limit) {
  // Waits only for the file to exist, then reads whatever it holds at that moment.
  if (!within(limit, [&] { return ::access(path.c_str(), F_OK) == 0; })) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

BackgroundProcess::BackgroundProcess(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const Shell::Environment& environment,
                                     const std::vector<int>& blocked) {
  std::vector<std::string> strings{program};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> variables;
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  // argv and envp point into the local strings, which live until posix_spawn returns.
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : variables) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // All three streams go to /dev/null, so the child never reads from or writes to the test's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (!blocked.empty()) {
    sigset_t mask;
    sigemptyset(&mask);
    for (int sig : blocked) sigaddset(&mask, sig);
    // The child starts with these signals blocked.
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  }
  if (::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) {
    // A failed spawn leaves pid_ at -1, and later calls then do nothing.
    pid_ = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

BackgroundProcess::~BackgroundProcess() {
  // Skipped if never started or already reaped; otherwise SIGKILL and a blocking waitpid leave no
  // zombie.
  if (pid_ < 0 || status_) return;
  ::kill(pid_, SIGKILL);
  int ignored = 0;
  ::waitpid(pid_, &ignored, 0);
}

std::optional<int> BackgroundProcess::waitStatus(std::chrono::milliseconds limit) {
  // The status is kept after the first reap; nothing is returned if the process has not ended
  // within the limit.
  if (pid_ < 0 || status_) return status_;
  within(limit, [&] {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  });
  return status_;
}

WithoutPermissionOverride::WithoutPermissionOverride() {
  __user_cap_data_struct data[2]{};
  if (capabilityCall(SYS_capget, data) != 0) return;
  effective_[0] = data[0].effective;
  effective_[1] = data[1].effective;
  // Both capabilities are below bit 32, so they sit in data[0]; only the effective set is lowered,
  // and the permitted set keeps them so they can be raised again.
  const unsigned dropped = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  // When neither capability is held, nothing changes and lowered_ stays false.
  if ((data[0].effective & dropped) == 0) return;
  data[0].effective &= ~dropped;
  lowered_ = capabilityCall(SYS_capset, data) == 0;
}

WithoutPermissionOverride::~WithoutPermissionOverride() {
  if (!lowered_) return;
  // Reads the current sets again and restores only the two saved effective words.
  __user_cap_data_struct data[2]{};
  if (capabilityCall(SYS_capget, data) != 0) return;
  data[0].effective = effective_[0];
  data[1].effective = effective_[1];
  (void)capabilityCall(SYS_capset, data);
}

}  // namespace meterly::test
