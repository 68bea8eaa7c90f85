#pragma once

// The scanner's reading threads and what each keeps between the files it reads. Not a public
// header.

#include <memory>
#include <thread>
#include <vector>

#include "core/logs/LogChunkReader.h"
#include "core/util/ThreadTeam.h"
#include "platform/MemoryAdvice.h"

namespace meterly::LogScan {

class ScanThreads {
 public:
  // `count` threads; 0: one per core.
  explicit ScanThreads(unsigned count) : count_(count > 0 ? count : cores()) {}

  // The team, started on first use.
  ThreadTeam& team() {
    if (!team_) {
      team_ = std::make_unique<ThreadTeam>(count_);
      states_.resize(team_->size());
    }
    return *team_;
  }

  // The scratch of a thread of the team; slot 0 is also the calling thread's, used before the
  // team is made when a call reads a single file.
  ThreadState& state(unsigned slot) {
    if (slot >= states_.size()) states_.resize(slot + 1);
    auto& t = states_[slot];
    if (!t) t = std::make_unique<ThreadState>();
    return *t;
  }

  // Lines too long for the threads' usual parsers had parsers of their own: they go.
  void releaseLongParsers() {
    for (auto& t : states_) {
      if (t) t->extractor.releaseLongParser();
    }
  }

  // After a scan that read something the threads' parsers and buffers go (an append made again
  // minutes later takes a moment to set up a buffer and a parser for its few lines), and after a
  // large one, or when files were let go, the allocator returns what is free (that takes some
  // milliseconds, too many for each append).
  void releaseScratch(bool large) {
    for (auto& t : states_) t.reset();
    if (large) MemoryAdvice::releaseFreeMemory();
  }

 private:
  static unsigned cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
  }

  unsigned count_;
  std::unique_ptr<ThreadTeam> team_;
  std::vector<std::unique_ptr<ThreadState>> states_;
};

}  // namespace meterly::LogScan
