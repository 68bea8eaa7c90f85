/*
 * Tests ThreadTeam::run, which calls a callback once for each index below a count and passes it
 * the index and a slot number below the team's size. One team is reused across several runs,
 * including a run whose callback throws.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/util/ThreadTeam.h"

namespace meterly {
namespace {

TEST(ThreadTeamTest, RunsEveryIndexOnceOnItsSlotsLoopAfterLoop) {
  ThreadTeam team(4);
  // A count of zero checks that an empty run returns. A count of 1000 with four slots means
  // several indices must share one slot.
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
    std::vector<std::atomic<int>> hits(count);
    std::atomic<bool> slotsInRange{true};
    team.run(count, [&](std::size_t i, unsigned slot) {
      hits[i]++;
      if (slot >= team.size()) slotsInRange = false;
    });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(hits[i], 1) << count << " " << i;
    EXPECT_TRUE(slotsInRange);
  }
}

TEST(ThreadTeamTest, OneThreadRunsOnTheCallerAndErrorsReachIt) {
  ThreadTeam single(1);
  const auto caller = std::this_thread::get_id();
  single.run(5, [&](std::size_t, unsigned slot) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(slot, 0u);
  });
  ThreadTeam team(3);
  // The exception thrown for index 7 must come out of run on the calling thread.
  EXPECT_THROW(team.run(100,
                        [&](std::size_t i, unsigned) {
                          if (i == 7) throw std::runtime_error("bad piece");
                        }),
               std::runtime_error);
  std::atomic<int> after{0};
  team.run(10, [&](std::size_t, unsigned) { ++after; });
  EXPECT_EQ(after, 10) << "the team works on after an error";
}

}  // namespace
}  // namespace meterly
