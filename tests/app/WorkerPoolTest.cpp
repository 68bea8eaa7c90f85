// The app's worker pools: the serial pool runs its jobs one after another in the order given,
// and the drain at the app's end waits for them (a key saved just before quitting still reaches
// the keyring).
#include "app/WorkerPool.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace meterly {
namespace {

TEST(WorkerPoolTest, TheSerialPoolRunsInOrderAndTheDrainWaitsForIt) {
  std::atomic<bool> released{false};
  std::mutex mutex;
  std::vector<int> order;
  auto record = [&](int job) {
    const std::lock_guard lock(mutex);
    order.push_back(job);
  };
  WorkerPool::serial().start([&] {
    while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    record(1);
  });
  for (int job = 2; job <= 5; ++job) WorkerPool::serial().start([&record, job] { record(job); });

  EXPECT_FALSE(WorkerPool::drain(20)) << "a job of the serial pool is still to run";
  released = true;
  EXPECT_TRUE(WorkerPool::drain(30000));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace meterly
