#include "app/WorkerPool.h"

#include <QThreadPool>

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

bool drain(int msecs) { return shared().waitForDone(msecs); }

}  // namespace meterly::WorkerPool
