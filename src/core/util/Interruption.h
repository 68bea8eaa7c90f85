#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

namespace meterly::Interruption {

// The child processes and work folders of this process, as a termination signal finds them.
// Shell::run registers each child from its start until it has been reaped, WorkFolder each folder
// from its making until it has been removed. Both do that while holding hold(); the signal's
// handler takes the same hold and never gives it back, so it sees every child either running (or
// at least not yet reaped, so its process group id is still ours) or gone, and from then on no
// thread starts, reaps or removes anything.
using Hold = std::unique_lock<std::mutex>;
[[nodiscard]] Hold hold();

void addChild(const Hold& held, pid_t pid);
void removeChild(const Hold& held, pid_t pid);
void addFolder(const Hold& held, const std::string& path);
void removeFolder(const Hold& held, const std::string& path);

// For the command-line modes: blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in
// every thread started after it, and starts a thread that waits for them. On one, every
// registered child's process group gets SIGTERM, and SIGKILL when the child has not ended two
// seconds later; every registered work folder is removed; then the process ends by that very
// signal with its default action, so its exit status is the usual one for the signal. Call once,
// before any other thread exists. (Children start with an empty signal mask.)
//
// Both this and watchTerminationSignals() also make every program this process starts through
// fork() (the toolkit's browser opener, a settings tool, whatever a library starts) begin with an
// empty signal mask and every signal at its default action, from whichever thread it is started.
// Shell::run sets the same through its spawn attributes.
void handleTerminationSignals();

// For the tray app: the same ending for SIGINT, SIGTERM and SIGHUP (logout sends SIGTERM), without
// blocking any signal in any thread. A handler hands the signal to a thread of its own, which does
// the above. The calling thread unblocks the signals it handles, should whoever started us have
// blocked them. Programs the app starts through other means than Shell::run (the toolkit's
// browser opener) start with no blocked and no ignored signal, also from a thread that blocks
// some. Call once, early; threads that exist already are fine.
//
// With both: a SIGHUP that was ignored when either was first called (a program started under
// `nohup`) is not handled; it stays ignored, and ignored in every program this process starts.
void watchTerminationSignals();

// Whether `sig` stays ignored here and in every program this process starts, because whoever
// started us ignored it on purpose (only SIGHUP, under `nohup`). Async-signal-safe.
bool ignoredOnPurpose(int sig);

// Sets every signal's action to its default, except those ignoredOnPurpose(), and empties the
// calling thread's signal mask: for a child process before it starts its program. Only makes
// system calls (async-signal-safe), as a child of a process with threads must.
void restoreDefaultSignals();

}  // namespace meterly::Interruption
