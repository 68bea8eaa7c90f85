#include "core/util/Interruption.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "core/util/Shell.h"
#include "core/util/WorkFolder.h"

namespace meterly::Interruption {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto pollStep = std::chrono::milliseconds(10);

struct Registry {
  std::mutex mutex;
  std::vector<pid_t> children;
  std::vector<std::string> folders;
};

// Never destroyed: the signal's handler may still hold it while another thread runs exit().
Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

template <typename T>
void eraseOne(std::vector<T>& list, const T& value) {
  if (auto it = std::find(list.begin(), list.end(), value); it != list.end()) list.erase(it);
}

// Whether the child has ended; it is not reaped (its runner does that), so its process group id
// stays ours.
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;  // ECHILD: not ours any more
  }
  return info.si_pid == pid;
}

// Waits until every child has ended or `grace` has passed.
void awaitChildren(const std::vector<pid_t>& children, Clock::duration grace) {
  const auto until = Clock::now() + grace;
  while (Clock::now() < until &&
         !std::all_of(children.begin(), children.end(), hasEnded)) {
    std::this_thread::sleep_for(pollStep);
  }
}

// Whether SIGHUP was ignored when the termination signals were first set up: whoever started us
// (`nohup`) ignored it on purpose.
std::atomic<bool> hangupIgnoredOnPurpose{false};

// Notes, once and before anything of ours changes it, whether SIGHUP is ignored.
void noteWhatIsIgnoredOnPurpose() {
  [[maybe_unused]] static const bool noted = [] {
    struct sigaction current {};
    if (::sigaction(SIGHUP, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == SIG_IGN) {
      hangupIgnoredOnPurpose.store(true);
    }
    return true;
  }();
}

// The termination signals this process handles: SIGINT, SIGTERM and SIGHUP, unless SIGHUP is
// ignored on purpose.
sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    if (!ignoredOnPurpose(sig)) sigaddset(&set, sig);
  }
  return set;
}

[[noreturn]] void endBy(int sig) {
  Registry& r = registry();
  r.mutex.lock();  // kept until the process ends: nothing starts, is reaped or removed meanwhile
  for (pid_t pid : r.children) Shell::signalProcessGroup(pid, SIGTERM);
  awaitChildren(r.children, Shell::killGrace);
  for (pid_t pid : r.children) Shell::signalProcessGroup(pid, SIGKILL);
  // Nothing of the children may write into the folders while they are removed.
  awaitChildren(r.children, Shell::reapGrace);
  for (const std::string& folder : r.folders) (void)removeFolderTree(folder);

  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(sig, &defaultAction, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // only if the signal could not end us
}

// The write end of the pipe the handler of watchTerminationSignals writes the signal into.
std::atomic<int> signalPipe{-1};

void passOnSignal(int sig) {
  const int savedErrno = errno;
  const int fd = signalPipe.load(std::memory_order_relaxed);
  const auto byte = static_cast<unsigned char>(sig);
  if (fd >= 0) (void)::write(fd, &byte, 1);
  errno = savedErrno;
}

// Programs that others start on our behalf (the toolkit starts the browser opener with fork() and
// exec() from the calling thread) would inherit that thread's mask and the signals we ignore.
void startProgramsWithDefaultSignals() {
  [[maybe_unused]] static const bool registered =
      ::pthread_atfork(nullptr, nullptr, restoreDefaultSignals) == 0;
}

}  // namespace

bool ignoredOnPurpose(int sig) {
  return sig == SIGHUP && hangupIgnoredOnPurpose.load(std::memory_order_relaxed);
}

void restoreDefaultSignals() {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    // SIGKILL and SIGSTOP cannot be changed; the C library refuses its own two signals, which it
    // sets up afresh in every program.
    if (sig == SIGKILL || sig == SIGSTOP || ignoredOnPurpose(sig)) continue;
    (void)::sigaction(sig, &defaultAction, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

Hold hold() {
  return Hold(registry().mutex);
}

void addChild(const Hold&, pid_t pid) {
  registry().children.push_back(pid);
}

void removeChild(const Hold&, pid_t pid) {
  eraseOne(registry().children, pid);
}

void addFolder(const Hold&, const std::string& path) {
  registry().folders.push_back(path);
}

void removeFolder(const Hold&, const std::string& path) {
  eraseOne(registry().folders, path);
}

void handleTerminationSignals() {
  noteWhatIsIgnoredOnPurpose();
  startProgramsWithDefaultSignals();
  const sigset_t set = terminationSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int sig = 0;
    while (::sigwait(&set, &sig) != 0) {
    }
    endBy(sig);
  }).detach();
}

void watchTerminationSignals() {
  noteWhatIsIgnoredOnPurpose();
  startProgramsWithDefaultSignals();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // A full pipe drops the byte instead of stopping the interrupted thread: one is enough.
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  signalPipe.store(fds[1]);
  std::thread([readEnd = fds[0]] {
    unsigned char byte = 0;
    while (true) {
      const ssize_t n = ::read(readEnd, &byte, 1);
      if (n == 1) break;
      if (n < 0 && errno == EINTR) continue;
      return;  // the pipe is gone: nothing will come
    }
    endBy(byte);
  }).detach();
  struct sigaction action {};
  action.sa_handler = passOnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  const sigset_t handled = terminationSignals();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&handled, sig) == 1) ::sigaction(sig, &action, nullptr);
  }
  // Whoever started us may have blocked them (some session managers and service wrappers do):
  // this thread, and every thread it starts from now on, takes them.
  ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}

}  // namespace meterly::Interruption
