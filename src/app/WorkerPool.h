#pragma once

class QThreadPool;

namespace meterly::WorkerPool {

// The pool that runs the app's blocking work (provider fetches, radars, log scans, update checks,
// analytics). It lives until the process ends; idle threads expire.
QThreadPool& shared();

// Waits up to `msecs` for running jobs; false when some are still running.
bool drain(int msecs);

}  // namespace meterly::WorkerPool
