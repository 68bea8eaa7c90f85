#pragma once

class QThreadPool;

namespace meterly::WorkerPool {

// The pool that runs the app's blocking work (provider fetches, radars, log scans, update checks,
// analytics). It lives until the process ends; idle threads expire.
QThreadPool& shared();

// One thread for blocking jobs that must run one after another in the order they were given (the
// keyring's writes: a save and a clear in quick succession reach it in that order). It lives
// until the process ends too.
QThreadPool& serial();

// Waits up to `msecs` in all for the running and queued jobs of both pools; false when some are
// still running.
bool drain(int msecs);

}  // namespace meterly::WorkerPool
