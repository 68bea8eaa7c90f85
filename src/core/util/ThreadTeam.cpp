/*
 * Runs one loop at a time over a fixed set of threads that share one mutex. run() publishes the
 * function and count, bumps generation_ to wake the workers started on the first parallel call,
 * and drains indices as slot 0 alongside them. busy_ counts the participants still draining; run()
 * waits on done_ until it is zero, then rethrows the first captured exception.
 */
#include "core/util/ThreadTeam.h"

#include <algorithm>
#include <utility>

namespace meterly {

ThreadTeam::ThreadTeam(unsigned threads) : size_(std::max(threads, 1u)) {}

ThreadTeam::~ThreadTeam() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadTeam::start() {
  threads_.reserve(size_ - 1);
  // Called with the lock held, before the first loop's generation is announced.
  const std::size_t seen = generation_;
  for (unsigned slot = 1; slot < size_; ++slot) {
    threads_.emplace_back([this, slot, seen] { work(slot, seen); });
  }
}

// Takes indices until none is left. Called with the lock held; returns with it held.
void ThreadTeam::drain(unsigned slot) {
  std::unique_lock lock(mutex_, std::adopt_lock);
  while (next_ < count_) {
    const std::size_t index = next_++;
    lock.unlock();
    try {
      (*fn_)(index, slot);
    } catch (...) {
      lock.lock();
      if (!error_) error_ = std::current_exception();
      // After a failure no participant claims further indices; calls already running still finish.
      next_ = count_;
      continue;
    }
    lock.lock();
  }
  lock.release();
}

void ThreadTeam::work(unsigned slot, std::size_t seen) {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    ++busy_;
    lock.release();  // drain() takes over the held lock
    drain(slot);
    lock = std::unique_lock(mutex_, std::adopt_lock);
    if (--busy_ == 0) done_.notify_all();
  }
}

void ThreadTeam::run(std::size_t count, const std::function<void(std::size_t, unsigned)>& fn) {
  if (count == 0) return;
  // A single thread or a single index runs inline on the caller, so an exception passes straight
  // out.
  if (size_ == 1 || count == 1) {
    for (std::size_t i = 0; i < count; ++i) fn(i, 0);
    return;
  }
  std::unique_lock lock(mutex_);
  if (threads_.empty()) start();
  fn_ = &fn;
  count_ = count;
  next_ = 0;
  error_ = nullptr;
  ++generation_;
  // Counting the caller keeps busy_ above zero while it drains, and the decrement below balances
  // it.
  ++busy_;
  wake_.notify_all();
  lock.release();
  drain(0);
  lock = std::unique_lock(mutex_, std::adopt_lock);
  --busy_;
  done_.wait(lock, [&] { return busy_ == 0; });
  // fn_ points at the caller's argument, which does not outlive this call.
  fn_ = nullptr;
  count_ = 0;
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace meterly
