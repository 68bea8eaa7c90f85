#pragma once

#include <QObject>

namespace meterly {

class UsageStore;

// The app's memory-trim policy, all of it: what the tray app hands back to the kernel, when, and
// on which thread. A tray app stays resident all day; it keeps only what its windows need. The
// means (allocator calls, page advice) are in platform/MemoryAdvice.
//
// - At start (setUpAllocator, first thing in main): a few allocator arenas and fixed thresholds.
// - A moment after each use of the app (trimSoon: a refresh ended, the panel made or closed, a
//   page left): the font files' pages on the UI thread; the session-log records no window
//   reaches, the scanner's key sets and the allocator's free heap on a worker.
// - Right after a token detail report was built from the logs (afterLogReport, on the worker that
//   built it): the allocator's free heap, where the report's event list lay.
class MemoryTrim : public QObject {
  Q_OBJECT

 public:
  // How long after a use of the app the trim runs.
  static constexpr int delayMs = 1000;

  // Keeps the allocator to a few arenas and fixes its thresholds for the whole process. Call
  // first thing in main, before other threads start.
  static void setUpAllocator();

  // On the worker that built a token detail report from the session logs, once the event list it
  // was built from is gone: hands the heap that list held back to the kernel.
  static void afterLogReport();

  // `store` says which token detail reports are built from the logs at each refresh; it outlives
  // this object.
  explicit MemoryTrim(const UsageStore* store, QObject* parent = nullptr);

  // The one call after a refresh and the other uses of the app: trims delayMs later.
  void trimSoon();

 private:
  void trim();

  const UsageStore* store_;
};

}  // namespace meterly
