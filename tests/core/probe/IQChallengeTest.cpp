/*
 * Tests the arithmetic challenge for a live probe: given values yield a fixed answer, summary and
 * prompt, missing values are drawn in field order from set ranges, and extreme values saturate. An
 * injected random source makes drawing observable: ScriptedRandom replays queued values and
 * records every range asked for, and failIfDrawn fails the test if anything is drawn at all.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/probe/IQChallenge.h"

namespace meterly {
namespace {

using LiveIQProbe::ChallengeValues;
using LiveIQProbe::generateChallenge;

// A source that hands out the given values in turn and remembers the ranges asked for.
struct ScriptedRandom {
  // Handed out from the front; once empty, each draw returns the low end of its range.
  std::deque<std::int64_t> values;
  // Each (low, high) pair asked for, in call order, so a test can tell which fields were drawn.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;

  LiveIQProbe::RandomSource source() {
    // The lambda captures this, so the ScriptedRandom must outlive the source it returns.
    return [this](std::int64_t low, std::int64_t high) {
      ranges.emplace_back(low, high);
      const std::int64_t value = values.empty() ? low : values.front();
      if (!values.empty()) values.pop_front();
      return value;
    };
  }
};

// Any draw is reported as a failure but still returns an in-range value, so generation can finish.
LiveIQProbe::RandomSource failIfDrawn() {
  return [](std::int64_t low, std::int64_t) {
    ADD_FAILURE() << "nothing should be drawn";
    return low;
  };
}

// X = a * mul - b; Y = b + X % modA if X is odd, else b + X % 5 + 3; the answer is (X + Y) * 2 - X
// % 4. pairIndex picks the variable names by the size of its remainder mod 5: 7 gives 2 (x, y),
// while -3 and the lowest int64 give 3 (u, v).
TEST(IQChallengeTest, ArithmeticAndTexts) {
  struct Case {
    const char* name;
    ChallengeValues values;
    std::int64_t answer;
    std::string summary;
  };
  const Case cases[] = {
      // X = 11 odd, Y = 3 + 1, (11 + 4) * 2 - 3
      {"odd branch",
       {.a = 7, .b = 3, .mul = 2, .modA = 5, .pairIndex = 0},
       27,
       "p=7, q=3 → 4 步分支状态追踪"},
      // X = 12 even, Y = 4 + 2 + 3, 42 - 0
      {"even branch",
       {.a = 8, .b = 4, .mul = 2, .modA = 9, .pairIndex = 4},
       42,
       "alpha=8, beta=4 → 4 步分支状态追踪"},
      // X = 65, Y = 11 + 2, 156 - 1
      {"largest start values",
       {.a = 19, .b = 11, .mul = 4, .modA = 7, .pairIndex = 1},
       155,
       "m=19, n=11 → 4 步分支状态追踪"},
      // X = -7 is odd by its lowest bit; -7 % 5 = -2 and -7 % 4 = -3 follow the dividend
      {"negative odd",
       {.a = 1, .b = 9, .mul = 2, .modA = 5, .pairIndex = 2},
       3,
       "x=1, y=9 → 4 步分支状态追踪"},
      // X = -8, Y = 10 + (-3) + 3, (2) * 2 - 0
      {"negative even",
       {.a = 1, .b = 10, .mul = 2, .modA = 5, .pairIndex = 3},
       4,
       "u=1, v=10 → 4 步分支状态追踪"},
      // X = 9 odd with a divisor of 0: the remainder counts as 0, Y = 5, 28 - 1
      {"divisor zero",
       {.a = 7, .b = 5, .mul = 2, .modA = 0, .pairIndex = 0},
       27,
       "p=7, q=5 → 4 步分支状态追踪"},
      {"pair index negative",
       {.a = 7, .b = 3, .mul = 2, .modA = 5, .pairIndex = -3},
       27,
       "u=7, v=3 → 4 步分支状态追踪"},
      {"pair index past the end",
       {.a = 7, .b = 3, .mul = 2, .modA = 5, .pairIndex = 7},
       27,
       "x=7, y=3 → 4 步分支状态追踪"},
      {"pair index lowest",
       {.a = 7, .b = 3, .mul = 2, .modA = 5, .pairIndex = std::numeric_limits<std::int64_t>::min()},
       27,
       "u=7, v=3 → 4 步分支状态追踪"},
  };
  for (const Case& c : cases) {
    // failIfDrawn shows that fully given values are used as they stand.
    const IQChallenge challenge = generateChallenge(c.values, failIfDrawn());
    EXPECT_EQ(challenge.expectedAnswer, c.answer) << c.name;
    EXPECT_EQ(challenge.summary, c.summary) << c.name;
  }
}

TEST(IQChallengeTest, PromptIsFiveLinesWithoutAFinalLineFeed) {
  const IQChallenge challenge =
      generateChallenge({.a = 7, .b = 3, .mul = 2, .modA = 5, .pairIndex = 0}, failIfDrawn());
  // After the fixed instruction come four numbered steps. The values, mul and modA are written in,
  // while the even branch and the last step keep 5 and 4 as constants.
  EXPECT_EQ(challenge.prompt,
            "Strictly compute the final integer value step by step in your head (do NOT call any "
            "tools, do NOT explain). Output ONLY a single line in exact format: ANSWER=<integer>\n"
            "1. p = 7, q = 3\n"
            "2. p = p * 2 - q\n"
            "3. If p is odd: q = q + (p % 5); else: q = q + (p % 5) + 3\n"
            "4. result = (p + q) * 2 - (p % 4)");

  const IQChallenge greek =
      generateChallenge({.a = 8, .b = 4, .mul = 3, .modA = 9, .pairIndex = 4}, failIfDrawn());
  EXPECT_NE(greek.prompt.find("\n2. alpha = alpha * 3 - beta\n3. If alpha is odd: beta = beta + "
                              "(alpha % 9); else: beta = beta + (alpha % 5) + 3\n"),
            std::string::npos);
}

TEST(IQChallengeTest, MissingValuesAreDrawnFromTheirRangesInFieldOrder) {
  // One queued value per field. The fourth draw, in 0..2, picks one of three divisors rather than
  // modA itself, and 2 gives 9.
  ScriptedRandom random{.values = {19, 11, 4, 2, 3}};
  const IQChallenge drawn = generateChallenge({}, random.source());
  const std::vector<std::pair<std::int64_t, std::int64_t>> ranges{
      {7, 19}, {3, 11}, {2, 4}, {0, 2}, {0, 4}};
  EXPECT_EQ(random.ranges, ranges);
  // a 19, b 11, mul 4, the third divisor (9), pair 3: X = 65, Y = 11 + 2 = 13, 156 - 1
  EXPECT_EQ(drawn.expectedAnswer, 155);
  EXPECT_EQ(drawn.summary, "u=19, v=11 → 4 步分支状态追踪");
  EXPECT_NE(drawn.prompt.find("(u % 9)"), std::string::npos);

  ScriptedRandom onlyB{.values = {5}};
  const IQChallenge partly =
      generateChallenge({.a = 7, .mul = 2, .modA = 5, .pairIndex = 0}, onlyB.source());
  // Only the missing b is drawn; a field given as 0, such as pairIndex, counts as given.
  EXPECT_EQ(onlyB.ranges, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 11}}));
  EXPECT_EQ(partly.summary, "p=7, q=5 → 4 步分支状态追踪");
}

// Covers the whole default ranges, a 7..19, b 3..11, mul 2..4 and divisors 5, 7, 9; pairIndex only
// changes the names, so 0 is enough.
TEST(IQChallengeTest, EveryDefaultChallengeHasAPositiveAnswer) {
  for (std::int64_t a = 7; a <= 19; ++a) {
    for (std::int64_t b = 3; b <= 11; ++b) {
      for (std::int64_t mul = 2; mul <= 4; ++mul) {
        for (std::int64_t modA : {5, 7, 9}) {
          const auto challenge = generateChallenge(
              {.a = a, .b = b, .mul = mul, .modA = modA, .pairIndex = 0}, failIfDrawn());
          EXPECT_GT(challenge.expectedAnswer, 0) << a << " " << b << " " << mul << " " << modA;
        }
      }
    }
  }
  // The system source stays within the ranges too.
  for (int i = 0; i < 200; ++i) EXPECT_GT(generateChallenge().expectedAnswer, 0);
}

// Products, sums and the doubling clamp at the int64 limits, and every remainder keeps the sign of
// its dividend, as % does.
TEST(IQChallengeTest, HugeGivenValuesSaturateInsteadOfOverflowing) {
  constexpr auto top = std::numeric_limits<std::int64_t>::max();
  constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
  // X = top (odd), Y = 0 + 2, the sum and its double stay at the top, minus top % 4 = 3.
  EXPECT_EQ(
      generateChallenge({.a = top, .b = 0, .mul = 2, .modA = 5, .pairIndex = 0}, failIfDrawn())
          .expectedAnswer,
      top - 3);
  // X = bottom (even), Y = 1 + (-3) + 3, everything after stays at the bottom.
  EXPECT_EQ(generateChallenge({.a = bottom, .b = 1, .mul = 2, .modA = bottom, .pairIndex = 0},
                              failIfDrawn())
                .expectedAnswer,
            bottom);
  // A divisor of -1 leaves no remainder: X = 11, Y = 3, 28 - 3.
  EXPECT_EQ(generateChallenge({.a = 7, .b = 3, .mul = 2, .modA = -1, .pairIndex = 0}, failIfDrawn())
                .expectedAnswer,
            25);
}

}  // namespace
}  // namespace meterly
