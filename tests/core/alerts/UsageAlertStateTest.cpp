#include <gtest/gtest.h>

#include "core/alerts/UsageAlertState.h"

namespace meterly {
namespace {

using nlohmann::json;
namespace Coding = UsageAlertStateCoding;

TEST(UsageAlertStateCoding, RoundTripsAndOmitsAnAbsentCycle) {
  const UsageAlertState withCycle{UsageAlertSeverity::critical, 1'760'003'600.5, 8.25, true,
                                  1'760'000'000};
  const UsageAlertState withoutCycle{UsageAlertSeverity::none, std::nullopt, 60, false, 12};
  const json encoded = Coding::encode(withoutCycle);
  EXPECT_FALSE(encoded.contains("cycleResetAt"));
  EXPECT_EQ(encoded.at("lastNotifiedSeverity"), 0);
  EXPECT_EQ(Coding::encode(withCycle).at("cycleResetAt"), 1'760'003'600.5);

  const UsageAlertStates states{{"codex::每周", withCycle}, {"claude::5 小时窗口", withoutCycle}};
  EXPECT_EQ(Coding::decodeAllText(Coding::encodeAllText(states)), states);
}

TEST(UsageAlertStateCoding, ReadsOneStateStrictly) {
  const json good = {{"lastNotifiedSeverity", 2}, {"lastRemainingPercent", 8},
                     {"wasAlertedInCycle", true}, {"updatedAt", 100}, {"extra", "ignored"}};
  ASSERT_TRUE(Coding::decode(good));
  EXPECT_EQ(Coding::decode(good)->cycleResetAt, std::nullopt);
  json withNull = good;
  withNull["cycleResetAt"] = nullptr;
  ASSERT_TRUE(Coding::decode(withNull));
  EXPECT_EQ(Coding::decode(withNull)->cycleResetAt, std::nullopt);

  struct Case { const char* name; json value; };
  auto with = [&](const char* key, json value) {
    json copy = good;
    copy[key] = std::move(value);
    return copy;
  };
  auto without = [&](const char* key) {
    json copy = good;
    copy.erase(key);
    return copy;
  };
  const Case bad[] = {
      {"level 4", with("lastNotifiedSeverity", 4)},
      {"level -1", with("lastNotifiedSeverity", -1)},
      {"huge level", with("lastNotifiedSeverity", 18446744073709551615ull)},
      {"level as text", with("lastNotifiedSeverity", "1")},
      {"no updatedAt", without("updatedAt")},
      {"null updatedAt", with("updatedAt", nullptr)},
      {"flag as number", with("wasAlertedInCycle", 1)},
      {"remaining as text", with("lastRemainingPercent", "8")},
      {"cycle as text", with("cycleResetAt", "soon")},
      {"not an object", json::array({1, 2})},
  };
  for (const Case& t : bad) EXPECT_FALSE(Coding::decode(t.value)) << t.name;
}

TEST(UsageAlertStateCoding, OneBadEntryDropsOnlyItself) {
  const json stored = {
      {"codex::每周", {{"lastNotifiedSeverity", 1}, {"lastRemainingPercent", 15},
                       {"wasAlertedInCycle", true}, {"updatedAt", 10}}},
      {"claude::每周", {{"lastNotifiedSeverity", 7}, {"lastRemainingPercent", 15},
                        {"wasAlertedInCycle", true}, {"updatedAt", 10}}},
      {"antigravity::x", "garbage"},
  };
  const auto states = Coding::decodeAllText(stored.dump());
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.at("codex::每周").lastNotifiedSeverity, UsageAlertSeverity::warning);

  // A stored key longer than any the engine makes is not kept.
  json longKey = stored;
  longKey["codex::" + std::string(Coding::maxStateKeyBytes, 'x')] = stored["codex::每周"];
  EXPECT_EQ(Coding::decodeAllText(longKey.dump()), states);

  for (const char* text : {"", "{", "[]", "null", "{\"a\":", "\xff\xfe"}) {
    EXPECT_TRUE(Coding::decodeAllText(text).empty()) << text;
  }
}

}  // namespace
}  // namespace meterly
