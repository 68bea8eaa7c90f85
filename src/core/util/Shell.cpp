#include "core/util/Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

#include "base/UniqueFd.h"
#include "base/Utf8.h"
#include "core/model/SourceTraits.h"
#include "core/util/Interruption.h"
#include "platform/Files.h"
#include "platform/Paths.h"

extern char** environ;

namespace meterly::Shell {

namespace {

using Clock = std::chrono::steady_clock;

// After the child has exited, how long we keep taking output that is already on its way
// (a grandchild that still holds the pipes and keeps writing must not hold us).
constexpr auto drainGrace = std::chrono::milliseconds(200);
// Longest time limit we honour; anything larger (or infinite) is clamped to it.
constexpr double longestTimeout = 365.0 * 24 * 3600;

// One captured output stream: everything up to the cap is kept, the rest is read and dropped so
// the child never blocks on a full pipe.
struct Capture {
  UniqueFd fd;
  std::string data;
  bool open = true;

  void readOnce() {
    std::array<char, 65536> buffer{};
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n > 0) {
      std::size_t room = data.size() < outputCap ? outputCap - data.size() : 0;
      data.append(buffer.data(), std::min<std::size_t>(room, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      open = false;
      fd.reset();
    }
  }
};

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  return fd >= 0 ? static_cast<int>(fd) : -1;
#else
  (void)pid;
  return -1;
#endif
}

// Milliseconds from now until `until`, rounded up, clamped to what poll() takes.
int millisUntil(Clock::time_point until) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return WTERMSIG(waitStatus);
  return waitStatus;
}

std::string absolutePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::array<char, PATH_MAX> cwd{};
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  return Paths::joinPath(cwd.data(), path);
}

// A NUL-terminated array of C strings that owns its storage.
class CStringArray {
 public:
  void add(std::string s) { storage_.push_back(std::move(s)); }
  char** get() {
    pointers_.clear();
    for (auto& s : storage_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

// A started child: its id, an exit notification where the kernel offers one, its two output
// streams, and how it ended. It is registered with Interruption from its start until it is
// reaped, and it is not reaped before its process group has been ended: until then the group id
// cannot be anyone else's.
struct Child {
  pid_t pid = -1;
  UniqueFd pidFd;
  Capture out;
  Capture err;
  bool exited = false;  // ended (possibly not yet reaped)
  bool reaped = false;
  int waitStatus = 0;

  // Whether it has ended; it stays a zombie until reap().
  bool checkExited() {
    if (exited) return true;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      exited = info.si_pid == pid;
    } else if (errno == ECHILD) {  // reaped behind our back: gone, status unknown
      exited = true;
      reaped = true;
    }
    return exited;
  }

  // Collects the ended child's status and forgets it.
  void reap() {
    const Interruption::Hold held = Interruption::hold();
    if (!reaped) {
      while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
      }
    }
    reaped = true;
    Interruption::removeChild(held, pid);
  }
};

// The child's argument vector: the program, then the arguments.
CStringArray argumentVector(const std::string& program, const std::vector<std::string>& arguments) {
  CStringArray argv;
  argv.add(program);
  for (const auto& a : arguments) argv.add(a);
  return argv;
}

// The child's environment, without the entries a C environment cannot hold.
CStringArray environmentBlock(const std::optional<Environment>& environment) {
  CStringArray envp;
  for (const auto& [key, value] : environment ? *environment : childEnvironment()) {
    if (key.empty() || key.find_first_of(std::string("=\0", 2)) != std::string::npos ||
        value.find('\0') != std::string::npos) {
      continue;
    }
    envp.add(key + "=" + value);
  }
  return envp;
}

// What the child needs between the fork and the start of its program, all made before the fork:
// the child of a process with threads may only make system calls.
struct ChildStart {
  const char* program;
  char** argv;
  char** envp;
  const char* directory;  // null: ours
  int out;                // the write ends of the output pipes
  int err;
  int report;             // where the child writes why it could not start (errno); close-on-exec
  pid_t parent;           // the process that starts it
  int highestFd;          // for closing descriptors one by one where close_range cannot
};

// Ends the child that could not start its program, with the reason (errno) written to `report`.
[[noreturn]] void failInChild(int report) {
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// The child's side of spawnChild, up to the start of its program. Never returns: the child ends
// with status 127 when it cannot start the program, after writing the reason to `report`.
[[noreturn]] void startInChild(const ChildStart& start) {
  const auto fail = [&start] { failInChild(start.report); };
  if (::setpgid(0, 0) != 0) fail();
  // It dies with the process that started it, however that ends (kill -9, a crash), so no tool
  // goes on as an orphan. The signal comes when the thread that forked ends: the caller of
  // run() waits in it until the child has been reaped, so that thread outlives the child.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
  if (::getppid() != start.parent) ::_exit(127);  // that process ended before the line above
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(start.out, STDOUT_FILENO) < 0 ||
      ::dup2(start.err, STDERR_FILENO) < 0) {
    fail();
  }
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_SETFD, 0) != 0) fail();  // dup2 onto itself keeps close-on-exec
  }
  // Every other descriptor goes at the start of the program (the report's end too, which tells
  // the parent that the program started).
  if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = STDERR_FILENO + 1; fd <= start.highestFd; ++fd) {
      if (fd != start.report) ::close(fd);
    }
  }
  if (start.directory != nullptr && ::chdir(start.directory) != 0) fail();
  Interruption::restoreDefaultSignals();
  ::execve(start.program, start.argv, start.envp);
  failInChild(start.report);
}

// Starts the program in a process group of its own, with /dev/null as input, both outputs on
// pipes, no other descriptor, default signal handling (but for a signal ignored on purpose) and an
// empty signal mask. The child is killed when this process ends (PR_SET_PDEATHSIG).
std::optional<Child> spawnChild(const std::string& program, CStringArray& argv, CStringArray& envp,
                                const std::optional<std::string>& directory) {
  Child child;
  int outPipe[2], errPipe[2], reportPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return std::nullopt;
  child.out.fd.reset(outPipe[0]);
  UniqueFd outWrite(outPipe[1]);
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return std::nullopt;
  child.err.fd.reset(errPipe[0]);
  UniqueFd errWrite(errPipe[1]);
  if (::pipe2(reportPipe, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd reportRead(reportPipe[0]);
  UniqueFd reportWrite(reportPipe[1]);
  const long openMax = ::sysconf(_SC_OPEN_MAX);
  const ChildStart start{program.c_str(),
                         argv.get(),
                         envp.get(),
                         directory ? directory->c_str() : nullptr,
                         outWrite.get(),
                         errWrite.get(),
                         reportWrite.get(),
                         ::getpid(),
                         static_cast<int>(std::clamp<long>(openMax, 1024, 65536)) - 1};

  const Interruption::Hold held = Interruption::hold();
  // No handler of ours may run in the child before it has set every signal to its default.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  const pid_t pid = ::_Fork();  // no fork handlers: the child only makes system calls
  if (pid == 0) startInChild(start);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return std::nullopt;
  reportWrite.reset();
  int error = 0;
  ssize_t n = 0;
  while ((n = ::read(reportRead.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n > 0) {
    // It could not start the program (a folder or a program that cannot be used) and has ended.
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  }
  child.pid = pid;
  Interruption::addChild(held, child.pid);
  child.pidFd.reset(openPidFd(child.pid));
  return child;
}

// The time limit from now; an infinite or huge one is clamped, a negative one is zero.
Clock::time_point deadlineAfter(double timeout) {
  if (!std::isfinite(timeout) || timeout > longestTimeout) timeout = longestTimeout;
  if (!(timeout > 0)) timeout = 0;
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
}

// Reads both outputs until the child ends, or until the grace after SIGTERM (sent at the
// deadline) has run out.
void watchChild(Child& child, Clock::time_point deadline, Result& result) {
  bool termSent = false;
  Clock::time_point killAt{};
  while (true) {
    if (child.checkExited()) break;
    auto now = Clock::now();
    if (!termSent && now >= deadline) {
      signalProcessGroup(child.pid, SIGTERM);
      termSent = true;
      result.timedOut = true;
      killAt = now + killGrace;
    }
    if (termSent && now >= killAt) break;

    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    std::array<Capture*, 3> owners{};
    for (Capture* c : {&child.out, &child.err}) {
      if (!c->open) continue;
      owners[count] = c;
      fds[count++] = {c->fd.get(), POLLIN, 0};
    }
    if (child.pidFd.get() >= 0) fds[count++] = {child.pidFd.get(), POLLIN, 0};
    int wait = millisUntil(termSent ? killAt : deadline);
    if (child.pidFd.get() < 0) wait = std::min(wait, 20);  // no exit notification: look now and then
    int ready = ::poll(fds.data(), count, wait);
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (owners[i] != nullptr && (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
        owners[i]->readOnce();
      }
    }
  }
}

// What the ended child wrote is in the pipes already; take it, but do not wait for anyone else
// (a grandchild may still hold them).
void drainAfterExit(Child& child) {
  const auto drainUntil = Clock::now() + drainGrace;
  while ((child.out.open || child.err.open) && Clock::now() < drainUntil) {
    std::array<pollfd, 2> fds{};
    std::array<Capture*, 2> owners{};
    nfds_t count = 0;
    for (Capture* c : {&child.out, &child.err}) {
      if (!c->open) continue;
      owners[count] = c;
      fds[count++] = {c->fd.get(), POLLIN, 0};
    }
    int ready = ::poll(fds.data(), count, 0);
    if (ready == 0) break;
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) owners[i]->readOnce();
    }
  }
}

// Past the grace after SIGTERM: kills the group and stops reading. A child that cannot even be
// reaped now is left to a helper thread, so it does not stay a zombie.
void killAndReap(Child& child, Result& result) {
  signalProcessGroup(child.pid, SIGKILL);
  if (child.pidFd.get() >= 0) {
    pollfd p{child.pidFd.get(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(reapGrace).count()));
  } else {
    const auto until = Clock::now() + reapGrace;
    while (!child.checkExited() && Clock::now() < until) ::usleep(10000);
  }
  if (child.checkExited()) {
    child.reap();
    return;
  }
  {
    const Interruption::Hold held = Interruption::hold();
    Interruption::removeChild(held, child.pid);
  }
  std::thread([pid = child.pid] {
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  result.status = SIGKILL;
}

}  // namespace

std::optional<Result> run(const std::string& executable, const std::vector<std::string>& arguments,
                          double timeout, const std::optional<std::string>& directory,
                          const std::optional<Environment>& environment) {
  if (executable.empty() || executable.find('\0') != std::string::npos) return std::nullopt;
  const std::string program = absolutePath(executable);
  CStringArray argv = argumentVector(program, arguments);
  CStringArray envp = environmentBlock(environment);

  std::optional<Child> child = spawnChild(program, argv, envp, directory);
  if (!child) return std::nullopt;
  Result result;
  watchChild(*child, deadlineAfter(timeout), result);
  if (child->exited) {
    // What it left running in its group (a background job, a helper) ends with it.
    if (!child->reaped) signalProcessGroup(child->pid, SIGKILL);
    drainAfterExit(*child);
    child->reap();
  } else {
    killAndReap(*child, result);
  }
  if (child->reaped && child->exited) result.status = statusOf(child->waitStatus);
  result.stdoutText = repairUtf8(child->out.data);
  result.stderrText = repairUtf8(child->err.data);
  return result;
}

std::future<std::optional<Result>> runAsync(const std::string& executable,
                                            std::vector<std::string> arguments, double timeout) {
  return std::async(std::launch::async, [executable, arguments = std::move(arguments), timeout] {
    return run(executable, arguments, timeout);
  });
}

namespace {

bool ourOrRoots(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// The folder's own facts, links followed; absent when it is no folder we could trust.
std::optional<struct stat> trustedFolderInfo(const std::string& dir) {
  struct stat info {};
  if (dir.empty() || ::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  if (!ourOrRoots(info.st_uid)) return std::nullopt;
  if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) return std::nullopt;
  return info;
}

}  // namespace

bool trustedFolder(const std::string& dir) { return trustedFolderInfo(dir).has_value(); }

bool closedFolder(const std::string& dir) {
  const auto info = trustedFolderInfo(dir);
  return info && (info->st_mode & S_IWOTH) == 0;
}

bool trustedProgram(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return false;
  const auto folder = trustedFolderInfo(slash == 0 ? "/" : path.substr(0, slash));
  if (!folder || !Files::isExecutableFile(path)) return false;
  if ((folder->st_mode & S_IWOTH) == 0) return true;
  // Anyone may have put it there: only the user's own or root's is taken.
  struct stat entry {}, target {};
  return ::lstat(path.c_str(), &entry) == 0 && ourOrRoots(entry.st_uid) &&
         ::stat(path.c_str(), &target) == 0 && ourOrRoots(target.st_uid);
}

void signalProcessGroup(pid_t leader, int sig) {
  ::kill(-leader, sig);  // the child's own process group, grandchildren included
  ::kill(leader, sig);   // and the child itself, should it have left that group
}

Environment childEnvironment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string key(entry.substr(0, eq));
    if (isOurSecret(key)) continue;
    env.emplace(std::move(key), std::string(entry.substr(eq + 1)));
  }
  return env;
}

bool isOurSecret(std::string_view name) {
  if (name == "GA4_API_SECRET") return true;
  const auto sources = allSourceTraits();
  return std::any_of(sources.begin(), sources.end(), [name](const SourceTraits& source) {
    return source.hasSecret() && source.secret.environmentVariable == name;
  });
}

std::optional<std::string> findExecutable(const std::string& name, const std::string& path) {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir.front() != '/') continue;  // relative entries never count
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!trustedFolder(dir)) continue;
    std::string candidate = Paths::joinPath(dir, name);
    if (trustedProgram(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace meterly::Shell
