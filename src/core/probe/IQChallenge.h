#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace meterly {

// One live-probe task: a four-step program with one data-dependent branch, to be computed by the
// assistant in its head.
struct IQChallenge {
  std::string prompt;  // the full text sent to the assistant
  std::int64_t expectedAnswer = 0;
  std::string summary;  // the start values and the step count, for people

  bool operator==(const IQChallenge&) const = default;
};

namespace LiveIQProbe {

// A whole number drawn uniformly from low...high, both included.
using RandomSource = std::function<std::int64_t(std::int64_t low, std::int64_t high)>;

// The system's random source.
RandomSource systemRandom();

// Values of a challenge; an absent one is drawn: a in 7...19, b in 3...11, mul in 2...4, modA one
// of 5, 7, 9, pairIndex in 0...4, in this order. A given pairIndex is used as its absolute value
// modulo 5.
struct ChallengeValues {
  std::optional<std::int64_t> a;
  std::optional<std::int64_t> b;
  std::optional<std::int64_t> mul;
  std::optional<std::int64_t> modA;
  std::optional<std::int64_t> pairIndex;
};

// The challenge for these values. Given values that overflow 64 bits saturate at the limits, and
// a remainder by 0 is 0; the drawn ranges never come near either.
IQChallenge generateChallenge(const ChallengeValues& values = {},
                              const RandomSource& random = systemRandom());

}  // namespace LiveIQProbe
}  // namespace meterly
