#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/util/Shell.h"

namespace meterly::test {

// Whether the process `pid` has ended, or ends within `limit` (looked at every few
// milliseconds). A zombie counts as ended: orphans may be nobody's to reap here.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit);

// The file's text once it exists (write it aside and rename it, so it is whole), waited for up
// to `limit`; absent when it did not appear.
std::optional<std::string> awaitFile(const std::string& path, std::chrono::milliseconds limit);

// A program started in the background with its outputs on /dev/null, for tests that send it
// signals. It starts with the signals `blocked` blocked (as some session managers start
// programs), else with the calling thread's mask. Killed and reaped when this object goes, if it
// is still running.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const Shell::Environment& environment, const std::vector<int>& blocked = {});
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  ~BackgroundProcess();

  pid_t pid() const { return pid_; }  // -1 when it could not be started
  // Its wait status once it has ended, waited for up to `limit`; absent while it runs.
  std::optional<int> waitStatus(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// While it lives, the calling thread has no CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH in effect,
// so file permissions bind it as they bind any user even when the tests run as root. (Capability
// sets belong to a thread; programs it starts get theirs afresh.) Nothing changes for a user
// without them.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride();
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
  ~WithoutPermissionOverride();

 private:
  bool lowered_ = false;
  unsigned effective_[2] = {0, 0};
};

}  // namespace meterly::test
