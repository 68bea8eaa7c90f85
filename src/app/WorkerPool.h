#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QThreadPool;

namespace meterly::WorkerPool {

// The pool that runs the app's blocking work (provider fetches, radars, log scans, update checks,
// analytics). It lives until the process ends; idle threads expire.
QThreadPool& shared();

// One thread for blocking jobs that must run one after another in the order they were given (the
// keyring's writes: a save and a clear in quick succession reach it in that order). It lives
// until the process ends too.
QThreadPool& serial();

// Runs `job` here and stops whatever it throws: an exception that left a pool's thread would end
// the process. Logs one warning on meterly.worker with the job's name and the exception's text
// (key-like strings masked) and returns that text ("未知错误" for a throw of anything but a
// std::exception); absent when the job finished. Every job the app gives a pool runs in it.
std::optional<std::string> runGuarded(std::string_view name, const std::function<void()>& job);

// Starts `job` on `pool` (shared() or serial()) inside runGuarded.
void start(QThreadPool& pool, std::string name, std::function<void()> job);

// Waits up to `msecs` in all for the running and queued jobs of both pools; false when some are
// still running.
bool drain(int msecs);

}  // namespace meterly::WorkerPool
