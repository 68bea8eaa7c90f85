/*
 * Tests for UsageAlertStateCoding, which turns alert states into JSON and back and builds the keys
 * they are stored under. Single states are encoded with optional fields left out, decoded
 * strictly, and compared after a full text round trip. Window keys hold the whole shown title, and
 * later windows of one title get an ordinal after a separator that only windowOrdinal reads back.
 * Whole-map decoding drops each bad entry or over-long key alone and yields an empty map for text
 * that is not a JSON object.
 */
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
  // Severity is stored as its number; none is 0, and 756 shows 1 reads back as warning.
  EXPECT_EQ(encoded.at("lastNotifiedSeverity"), 0);
  EXPECT_EQ(Coding::encode(withCycle).at("cycleResetAt"), 1'760'003'600.5);

  UsageAlertState withLength = withCycle;
  withLength.windowSeconds = 18000;
  UsageAlertState earlier = withoutCycle;
  earlier.keyedByPlace = true;
  EXPECT_EQ(Coding::encode(withLength).at("windowSeconds"), 18000);
  EXPECT_FALSE(Coding::encode(withCycle).contains("windowSeconds"));
  // A place-keyed state is written without the "keyedByWindow" marker, so decoding it sets
  // keyedByPlace again; that is why the round trip below also holds for earlier.
  EXPECT_FALSE(Coding::encode(earlier).contains("keyedByWindow"));

  const UsageAlertStates states{
      {"codex::每周", withCycle},
      {"claude::5 小时窗口", withoutCycle},
      {Coding::windowStateKey("codex::附加额度 · 5 小时窗口", 2), withLength},
      {"codex::附加额度 · 5 小时窗口 (2)", earlier}};
  EXPECT_EQ(Coding::decodeAllText(Coding::encodeAllText(states)), states);
}

// A window's key holds its whole title; the next windows of one title are numbered after a
// separator no title holds, and only that form reads back as theirs.
TEST(UsageAlertStateCoding, WindowKeysHoldTheWholeTitleAndTheirOrdinal) {
  std::string title;
  for (int i = 0; i < 400; ++i) title += "\U0001F600";  // shown cut, at four bytes a character
  const ShownText shown = ShownText::clean(title);
  const std::string key = Coding::stateKey("antigravity", shown);
  EXPECT_EQ(key, "antigravity::" + shown);
  // Even with a four-digit ordinal appended, the key of a title shown at its full cut stays within
  // maxStateKeyBytes.
  EXPECT_LE(Coding::windowStateKey(key, 1000).size(), Coding::maxStateKeyBytes);

  // Ordinal 1 is the plain key, so a lone window and the first of a repeated title share one key.
  EXPECT_EQ(Coding::windowStateKey("codex::每周", 1), "codex::每周");
  const std::string weekly = "codex::每周";
  const std::string after = weekly + "\x1f";  // the separator no shown title holds
  EXPECT_EQ(Coding::windowStateKey(weekly, 12), after + "12");
  struct Case {
    std::string key;
    std::optional<std::size_t> ordinal;
  };
  // Only the exact form reads back: the plain key gives 1 and separator plus "2" or "16" gives
  // that number, while the older " (2)" suffix, a bare separator, "1" or "02" after it, trailing
  // "x", and a longer or shorter title all give no ordinal.
  const Case cases[] = {
      {weekly, 1},         {after + "2", 2},   {after + "16", 16},     {weekly + " (2)", {}},
      {after, {}},         {after + "1", {}},  {after + "02", {}},     {after + "2x", {}},
      {weekly + "二", {}}, {"codex::每", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Coding::windowOrdinal(c.key, weekly), c.ordinal) << c.key;
  }
}

// Unknown fields are ignored and a null cycleResetAt reads as absent, while a wrong type, a
// severity outside 0 to 3, or a missing or null updatedAt rejects the whole state.
TEST(UsageAlertStateCoding, ReadsOneStateStrictly) {
  const json good = {{"lastNotifiedSeverity", 2}, {"lastRemainingPercent", 8},
                     {"wasAlertedInCycle", true}, {"updatedAt", 100}, {"extra", "ignored"}};
  ASSERT_TRUE(Coding::decode(good));
  EXPECT_EQ(Coding::decode(good)->cycleResetAt, std::nullopt);
  json withNull = good;
  withNull["cycleResetAt"] = nullptr;
  ASSERT_TRUE(Coding::decode(withNull));
  EXPECT_EQ(Coding::decode(withNull)->cycleResetAt, std::nullopt);
  // A record of an earlier version has no "keyedByWindow": its key may be a window's place.
  EXPECT_TRUE(Coding::decode(good)->keyedByPlace);
  json ours = good;
  ours["keyedByWindow"] = true;
  ours["windowSeconds"] = 604800;
  ASSERT_TRUE(Coding::decode(ours));
  EXPECT_FALSE(Coding::decode(ours)->keyedByPlace);
  EXPECT_EQ(Coding::decode(ours)->windowSeconds, 604800);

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
      {"length as text", with("windowSeconds", "5h")},
      {"marker as number", with("keyedByWindow", 1)},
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
  // The entry with severity 7 and the string entry are dropped; the valid one is kept.
  const auto states = Coding::decodeAllText(stored.dump());
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.at("codex::每周").lastNotifiedSeverity, UsageAlertSeverity::warning);

  // A stored key longer than any the engine makes is not kept.
  json longKey = stored;
  // A key of maxStateKeyBytes x's after "codex::" is too long, so only the original entry
  // survives.
  longKey["codex::" + std::string(Coding::maxStateKeyBytes, 'x')] = stored["codex::每周"];
  EXPECT_EQ(Coding::decodeAllText(longKey.dump()), states);

  // Empty, cut-off, non-object or undecodable text yields an empty map instead of failing.
  for (const char* text : {"", "{", "[]", "null", "{\"a\":", "\xff\xfe"}) {
    EXPECT_TRUE(Coding::decodeAllText(text).empty()) << text;
  }
}

}  // namespace
}  // namespace meterly
