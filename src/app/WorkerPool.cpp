#include "app/WorkerPool.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <algorithm>
#include <exception>

#include "app/Log.h"
#include "base/OutsideText.h"
#include "core/util/Secrets.h"

namespace meterly::WorkerPool {

std::optional<std::string> runGuarded(std::string_view name, const std::function<void()>& job) {
  std::string failure;
  try {
    job();
    return std::nullopt;
  } catch (const std::exception& error) {
    // Outside text may be part of it: one clean line, without key-like strings.
    failure = maskKeyLikeStrings(cleanOutsideText(error.what()));
    qCWarning(lcWorker, "job %.*s failed: %s", static_cast<int>(name.size()), name.data(),
              failure.c_str());
  } catch (...) {
    failure = "未知错误";
    qCWarning(lcWorker, "job %.*s failed: an exception of unknown type",
              static_cast<int>(name.size()), name.data());
  }
  return failure;
}

void start(QThreadPool& pool, std::string name, std::function<void()> job) {
  pool.start([name = std::move(name), job = std::move(job)] { (void)runGuarded(name, job); });
}

QThreadPool& shared() {
  // Never destroyed: a fetch still blocked on the network must not hold up the process's end.
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    // Every source and radar of a refresh runs at the same time, beside log scans and checks.
    made->setMaxThreadCount(24);
    return made;
  }();
  return *pool;
}

QThreadPool& serial() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(1);
    made->setExpiryTimeout(30000);
    return made;
  }();
  return *pool;
}

bool drain(int msecs) {
  QElapsedTimer clock;
  clock.start();
  const bool serialDone = serial().waitForDone(msecs);
  const int left = std::max(0, msecs - static_cast<int>(clock.elapsed()));
  return shared().waitForDone(left) && serialDone;
}

}  // namespace meterly::WorkerPool
