/*
 * Exercises the IP drift check and its stored history. evaluateIPDrift grades a current sighting
 * against past sightings, and appendObservation keeps the stored list bounded. Decoding stored
 * JSON cleans location text before it can reach a sentence. All times are relative to one fixed
 * instant, so each sighting is written as seconds before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnosis/IPDrift.h"
#include "core/diagnosis/IPObservation.h"
#include "support/FixedClock.h"

namespace meterly {
namespace {

using namespace DegradationDiagnostics;

const test::FixedClock clock("2025-03-14T12:00:00Z");

// Builds a sighting secondsAgo before the fixed time, with its location cleaned and a fixed colo;
// a negative value places it in the future.
IPObservation seen(std::string ip, double secondsAgo, std::optional<std::string> loc = "JP") {
  return {std::move(ip), ShownText::clean(loc), ShownText::literal("NRT"),
          clock.now.seconds - secondsAgo};
}

TEST(IPDrift, Verdicts) {
  struct Case {
    const char* name;
    std::vector<IPObservation> history;
    IPObservation current;
    IPDriftStatus expected;
  };
  // No history gives stable without a baseline. Region changes within 30 minutes drift; codes
  // compare case-insensitively and print in upper case. Three addresses within 30 minutes also
  // drift, and two within two hours count as switched. 1801 s and 7300 s fall outside their
  // windows. A sighting 30 s ahead still counts and 61 s ahead does not. With two addresses and a
  // region change, drifting wins over switched.
  const std::vector<Case> cases{
      {"empty history", {}, seen("A", 0), IPDriftStatus::stable(false)},
      {"region change",
       {seen("A", 600, "JP")},
       seen("A", 0, "US"),
       IPDriftStatus::drifting("30 分钟内跨地区漂移（JP → US）")},
      {"region comes back",
       {seen("A", 900, "JP"), seen("A", 600, "US"), seen("A", 300, "jp")},
       seen("A", 0, "JP"),
       IPDriftStatus::drifting("30 分钟内跨地区漂移（JP → US → JP）")},
      {"three addresses",
       {seen("A", 1000), seen("B", 500)},
       seen("C", 0),
       IPDriftStatus::drifting("30 分钟内已切换 3 个不同出口 IP")},
      {"switched",
       {seen("A", 3600)},
       seen("B", 0),
       IPDriftStatus::switched("近 2 小时内出口 IP 发生过切换（2 个节点）")},
      {"old entry outside the recent window",
       {seen("A", 1801, "JP")},
       seen("A", 0, "US"),
       IPDriftStatus::stable(true)},
      {"case of regions ignored",
       {seen("A", 60, "jp")},
       seen("A", 0, "JP"),
       IPDriftStatus::stable(true)},
      {"no loc adds no region",
       {seen("A", 60, std::nullopt)},
       seen("A", 0, "US"),
       IPDriftStatus::stable(true)},
      {"older than two hours", {seen("B", 7300)}, seen("A", 0), IPDriftStatus::stable(true)},
      {"30 s in the future counts",
       {seen("B", -30, "US")},
       seen("A", 0, "JP"),
       IPDriftStatus::drifting("30 分钟内跨地区漂移（US → JP）")},
      {"61 s in the future does not",
       {seen("B", -61, "US")},
       seen("A", 0, "JP"),
       IPDriftStatus::stable(true)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluateIPDrift(c.history, c.current, clock.now), c.expected) << c.name;
  }
}

// The history comes back from the settings file, which another program may have written: its
// location codes reach the check's sentence only cleaned, so a right-to-left override there
// cannot turn the rest of the sentence around.
TEST(IPDrift, StoredLocationsReachTheSentenceClean) {
  const std::string stored =
      R"({"gpt":[{"ip":"203.0.113.7","loc":"J\u202eP\nx","colo":"N\u001b[2JRT","observedAt":)" +
      std::to_string(clock.now.seconds - 600) + "}]}";
  const auto record = IPObservationCoding::decodeAllText(stored);
  ASSERT_EQ(record.at("gpt").size(), 1u);
  // The right-to-left override is removed and the newline becomes a space; the escape byte is
  // dropped from colo.
  EXPECT_EQ(record.at("gpt")[0].loc, "JP x");
  EXPECT_EQ(record.at("gpt")[0].colo, "N[2JRT");

  const IPObservation current{"203.0.113.7", ShownText::literal("US"), std::nullopt,
                              clock.now.seconds};
  const IPDriftStatus status = evaluateIPDrift(record.at("gpt"), current, clock.now);
  // The sentence shows the cleaned code in upper case, as JP X.
  EXPECT_EQ(status, IPDriftStatus::drifting("30 分钟内跨地区漂移（JP X → US）"));
}

TEST(IPDrift, HistoryKeepsTenRecentSightings) {
  EXPECT_EQ(appendObservation({}, seen("A", 0), clock.now), std::vector{seen("A", 0)});

  // The same address within 120 s replaces the last entry; at 120 s it is appended.
  EXPECT_EQ(appendObservation({seen("B", 500), seen("A", 100)}, seen("A", 0), clock.now),
            (std::vector{seen("B", 500), seen("A", 0)}));
  // At exactly 120 s the sighting is kept as a new entry.
  EXPECT_EQ(appendObservation({seen("A", 120)}, seen("A", 0), clock.now).size(), 2u);

  // Seven days exactly stay, a second more goes; future entries stay.
  EXPECT_EQ(appendObservation({seen("A", 604801), seen("B", 604800), seen("C", -500)}, seen("D", 0),
                              clock.now),
            (std::vector{seen("B", 604800), seen("C", -500), seen("D", 0)}));

  std::vector<IPObservation> ten;
  // Ten sightings, from the oldest (ip10, 10000 s ago) to the newest (ip1, 1000 s ago).
  for (int i = 10; i >= 1; --i) ten.push_back(seen("ip" + std::to_string(i), i * 1000.0));
  const auto next = appendObservation(ten, seen("new", 0), clock.now);
  ASSERT_EQ(next.size(), 10u);
  // Adding an eleventh drops only the oldest, so the list now starts at ten[1].
  EXPECT_EQ(next.front(), ten[1]);
  EXPECT_EQ(next.back(), seen("new", 0));
}

}  // namespace
}  // namespace meterly
