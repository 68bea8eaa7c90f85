#include "app/MemoryTrim.h"

#include <QTimer>

#include "app/UsageStore.h"
#include "app/WorkerPool.h"
#include "core/logs/LocalLogScanner.h"
#include "platform/MemoryAdvice.h"

namespace meterly {

void MemoryTrim::setUpAllocator() {
  MemoryAdvice::limitArenas();
  MemoryAdvice::fixAllocatorThresholds();
}

void MemoryTrim::afterLogReport() { MemoryAdvice::releaseFreeMemory(); }

MemoryTrim::MemoryTrim(const UsageStore* store, QObject* parent) : QObject(parent), store_(store) {}

void MemoryTrim::trimSoon() {
  QTimer::singleShot(delayMs, this, [this] { trim(); });
}

void MemoryTrim::trim() {
  // The font files are mapped whole and the kernel maps their pages in large runs, though a few
  // glyphs are used; a while after their texts are measured or drawn (a refresh, the panel made
  // or closed, a page left) their pages are let go. So are the records of the session logs that
  // lie before every window the tray and the token reports show (read again if a list reaches
  // back to them), the scanner's key sets (about 20 bytes a record, made again by the next
  // refresh in a few milliseconds), and the heap that a refresh or a report freed: the scanner
  // returns it only after a large scan, and kept by the allocator it made the app about 3 MiB
  // larger after a hundred refreshes. That takes a few milliseconds, so it runs on a worker.
  MemoryAdvice::releaseMappedFiles({".ttf", ".ttc", ".otf", ".otc"});
  // While a token detail report is built from the logs at each refresh, the records inside its
  // window stay: let go, they would be read again whole at the next refresh.
  const bool logsListed = !store_->logReportsToReload().empty();
  WorkerPool::start(WorkerPool::shared(), "releaseMemory", [logsListed] {
    LocalLogScanner& scanner = LocalLogScanner::shared();
    scanner.releaseOldRecords(logsListed);
    scanner.releaseKeySets();
    MemoryAdvice::releaseFreeMemory();
  });
}

}  // namespace meterly
