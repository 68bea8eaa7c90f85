#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace meterly {

// A fixed team of threads that run the indices of one loop at a time. The calling thread takes
// part as slot 0, so a team of one thread runs everything on the caller. Threads are started on
// first use and sleep between loops. One loop at a time: callers serialise their use.
class ThreadTeam {
 public:
  explicit ThreadTeam(unsigned threads);
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  unsigned size() const { return size_; }

  // Calls fn(index, slot) for every index in [0, count), spread over the threads; slot (below
  // size()) tells which thread runs the call. Returns when all calls have returned; the first
  // exception thrown by a call is thrown again here.
  void run(std::size_t count, const std::function<void(std::size_t, unsigned)>& fn);

 private:
  void start();
  void work(unsigned slot, std::size_t seen);
  void drain(unsigned slot);

  unsigned size_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t, unsigned)>* fn_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  std::size_t generation_ = 0;
  unsigned busy_ = 0;
  bool stopping_ = false;
  std::exception_ptr error_;
};

}  // namespace meterly
