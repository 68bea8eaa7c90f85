/*
 * Builds a four-step arithmetic task from five values, each taken from the caller or drawn from a
 * RandomSource. It computes the expected answer by the same steps in saturating 64-bit arithmetic
 * and writes those steps into the prompt with the chosen pair of variable names. Draws happen in
 * field order, so a scripted RandomSource sees a fixed sequence of calls. systemRandom shares one
 * engine, behind a mutex, among all callers.
 */
#include "core/probe/IQChallenge.h"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <random>
#include <string_view>
#include <utility>

namespace meterly::LiveIQProbe {

namespace {

using Int = std::int64_t;

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kNamePairs{{
    {"p", "q"},
    {"m", "n"},
    {"x", "y"},
    {"u", "v"},
    {"alpha", "beta"},
}};
constexpr std::array<Int, 3> kOddDivisors{5, 7, 9};

constexpr Int kHighest = std::numeric_limits<Int>::max();
constexpr Int kLowest = std::numeric_limits<Int>::min();

Int add(Int a, Int b) {
  Int r = 0;
  // On overflow a and b share a sign, so b's sign tells which limit was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kHighest : kLowest;
  return r;
}

Int sub(Int a, Int b) {
  Int r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kHighest : kLowest;
  return r;
}

Int mul(Int a, Int b) {
  Int r = 0;
  // An overflowing product goes to the highest value when the signs agree and to the lowest when
  // they differ.
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) == (b < 0) ? kHighest : kLowest;
  return r;
}

// The remainder of truncating division (its sign follows the dividend); 0 for a divisor of 0.
// The lowest value, whose remainder by -1 would overflow, is even and never meets a given
// divisor.
Int rem(Int x, Int d) {
  return d == 0 ? 0 : x % d;
}

std::string text(Int n) {
  return std::to_string(n);
}

}  // namespace

RandomSource systemRandom() {
  return [](Int low, Int high) {
    // These function-local statics are shared by every copy of the returned lambda and by every
    // thread; the mutex serialises draws on the one engine.
    static std::mutex lock;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard guard(lock);
    return std::uniform_int_distribution<Int>(low, high)(engine);
  };
}

IQChallenge generateChallenge(const ChallengeValues& values, const RandomSource& random) {
  // Missing values are drawn in the order of the fields.
  const Int a = values.a ? *values.a : random(7, 19);
  const Int b = values.b ? *values.b : random(3, 11);
  const Int m = values.mul ? *values.mul : random(2, 4);
  const Int modA =
      values.modA ? *values.modA
                  : kOddDivisors[static_cast<std::size_t>(std::clamp<Int>(random(0, 2), 0, 2))];
  Int pairIndex = values.pairIndex ? *values.pairIndex : random(0, 4);
  // |lowest| does not fit; 2^63 modulo 5 is 3.
  pairIndex = pairIndex == kLowest ? 3 : (pairIndex < 0 ? -pairIndex : pairIndex) % 5;
  // After the reduction pairIndex is in 0...4; for example, a given -7 becomes 2 and picks x and
  // y.
  const auto [name1S, name2S] = kNamePairs[static_cast<std::size_t>(pairIndex)];
  const std::string name1(name1S), name2(name2S);

  // Example: a=7, b=3, m=2, modA=5 gives x = 14 - 3 = 11, which is odd.
  const Int x = sub(mul(a, m), b);
  // For x = 11, y = 3 + (11 % 5) = 4.
  const Int y = (x & 1) != 0 ? add(b, rem(x, modA)) : add(add(b, rem(x, 5)), 3);
  // For x = 11 and y = 4, the answer is (11 + 4) * 2 - (11 % 4) = 30 - 3 = 27.
  const Int answer = sub(mul(add(x, y), 2), rem(x, 4));

  IQChallenge challenge;
  challenge.prompt =
      "Strictly compute the final integer value step by step in your head (do NOT call any "
      "tools, do NOT explain). Output ONLY a single line in exact format: ANSWER=<integer>\n"
      "1. " +
      name1 + " = " + text(a) + ", " + name2 + " = " + text(b) +
      "\n"
      "2. " +
      name1 + " = " + name1 + " * " + text(m) + " - " + name2 +
      "\n"
      "3. If " +
      name1 + " is odd: " + name2 + " = " + name2 + " + (" + name1 + " % " + text(modA) +
      "); else: " + name2 + " = " + name2 + " + (" + name1 +
      " % 5) + 3\n"
      "4. result = (" +
      name1 + " + " + name2 + ") * 2 - (" + name1 + " % 4)";
  // The answer comes from the same steps the prompt describes, so the two must be changed
  // together.
  challenge.expectedAnswer = answer;
  challenge.summary = name1 + "=" + text(a) + ", " + name2 + "=" + text(b) + " → 4 步分支状态追踪";
  return challenge;
}

}  // namespace meterly::LiveIQProbe
