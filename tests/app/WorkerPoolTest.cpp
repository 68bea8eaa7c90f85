// The app's worker pools: the serial pool runs its jobs one after another in the order given,
// the drain at the app's end waits for them (a key saved just before quitting still reaches the
// keyring), and a job that throws neither ends the process nor stops the pool.
#include "app/WorkerPool.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/LogCapture.h"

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

// An exception that leaves a pool's thread ends the process: the jobs run in a child process, so
// that a failure here is a failed test and not the end of the suite.
TEST(WorkerPoolDeathTest, AJobThatThrowsIsLoggedOnceAndThePoolsGoOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::LogCapture log("meterly.worker");
        WorkerPool::start(WorkerPool::shared(), "test:shared",
                          [] { throw std::runtime_error("shared job broke"); });
        WorkerPool::start(WorkerPool::serial(), "test:serial", [] { throw 42; });
        WorkerPool::drain(30000);
        std::atomic<int> ran{0};
        WorkerPool::start(WorkerPool::shared(), "test:after", [&ran] { ++ran; });
        WorkerPool::start(WorkerPool::serial(), "test:after", [&ran] { ++ran; });
        WorkerPool::drain(30000);
        const auto lines = log.lines();
        const bool logged =
            lines.size() == 2 &&
            (lines[0] + lines[1]).contains(QStringLiteral("test:shared failed: shared job broke")) &&
            (lines[0] + lines[1]).contains(QStringLiteral("test:serial failed"));
        for (const QString& line : lines) std::fprintf(stderr, "logged: %s\n", qPrintable(line));
        std::fflush(stderr);
        std::_Exit(logged && ran == 2 ? 0 : 1);  // no static destructors beside live threads
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WorkerPoolTest, AGuardedJobGivesTheFailureText) {
  struct Case {
    const char* name;
    std::function<void()> job;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"a job that finishes", [] {}, std::nullopt},
      {"a standard exception", [] { throw std::runtime_error("no\ndisk\x01"); }, "no disk"},
      {"a key-like string is masked", [] { throw std::runtime_error("Bearer abcdef0123456789"); },
       "Bearer ***"},
      {"anything else", [] { throw 7; }, "未知错误"},
  };
  for (const Case& c : cases) {
    test::LogCapture log("meterly.worker");
    EXPECT_EQ(WorkerPool::runGuarded("test:guarded", c.job), c.failure) << c.name;
    EXPECT_EQ(log.lines().size(), c.failure ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace meterly
