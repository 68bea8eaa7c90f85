#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meterly::Shell {

using Environment = std::map<std::string, std::string>;

// Bytes kept of each output stream; the rest is read and dropped.
inline constexpr std::size_t outputCap = 4 * 1024 * 1024;

// How long a child's process group gets after SIGTERM before it is killed, and how long after
// SIGKILL the child gets to be gone.
inline constexpr std::chrono::seconds killGrace{2};
inline constexpr std::chrono::seconds reapGrace{1};

struct Result {
  std::int32_t status = 0;  // exit code, or the signal number for a child ended by a signal
  std::string stdoutText;   // invalid UTF-8 replaced
  std::string stderrText;
  bool timedOut = false;    // the time limit passed and the child was stopped
};

// Runs one child to completion without a shell: standard input is /dev/null, both outputs are
// drained at once (each capped at a few MiB). The child leads a process group of its own. At
// `timeout` that group gets SIGTERM, two seconds later SIGKILL, and the call returns with what
// was read; a grandchild holding the pipes cannot keep it waiting. When the child ends by itself,
// whatever it left running in its group is killed. While it runs it is registered with
// Interruption, which ends its group when a termination signal ends us; and should this process
// end any other way (kill -9, a crash) while it runs, the child is killed. Absent when the child
// cannot be started.
// `environment` absent = ours minus our secrets (childEnvironment()); present = exactly that.
std::optional<Result> run(const std::string& executable, const std::vector<std::string>& arguments,
                          double timeout, const std::optional<std::string>& directory = {},
                          const std::optional<Environment>& environment = {});

// The same on a worker thread, with inherited directory and environment.
std::future<std::optional<Result>> runAsync(const std::string& executable,
                                            std::vector<std::string> arguments, double timeout);

// Our environment as a map, minus our own secrets (every source's secret variable, such as
// ANTHROPIC_ADMIN_KEY, and GA4_API_SECRET): the base of every child's environment.
Environment childEnvironment();

// Whether the variable holds one of our own secrets, which no child gets.
bool isOurSecret(std::string_view name);

// The first executable regular file named `name` in the absolute entries of `path` that is a
// trustedProgram() (relative entries and folders that are not trustedFolder() are skipped);
// absent when none.
std::optional<std::string> findExecutable(const std::string& name, const std::string& path);

// Whether programs may be looked up in (or run from) the folder `dir`: it is a folder (links
// followed), owned by us or by root, and not world-writable without the sticky bit. Anyone who
// can replace a program there could run code as us.
bool trustedFolder(const std::string& dir);

// Whether no one but us or root may add a program to the folder `dir`: a trustedFolder() that
// others may not write to, sticky bit or not. Any program in it may be run, so only such folders
// go on the search path of a program we start (which picks its programs itself).
bool closedFolder(const std::string& dir);

// Whether the file at `path` may be run: an executable regular file (links followed) in a
// trustedFolder(). In a folder that others may write to (such as /tmp, sticky or not), anyone
// may add a file, so only one that belongs to us or to root is taken there: the entry itself and,
// for a link, the file it leads to.
bool trustedProgram(const std::string& path);

// Sends `sig` to the process group led by `leader`, and to `leader` itself should it have left
// that group.
void signalProcessGroup(pid_t leader, int sig);

}  // namespace meterly::Shell
