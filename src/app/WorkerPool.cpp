#include "app/WorkerPool.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <algorithm>

namespace meterly::WorkerPool {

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
