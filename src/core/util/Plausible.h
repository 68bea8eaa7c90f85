#pragma once

#include <optional>

#include "core/model/Date.h"

// Whether a number from an answer is one anyone could mean. The texts of the dump and the panel's
// labels show a value that is not (not finite, or far outside any sensible range) as unknown, in
// the wording they use for a missing value, instead of printing it raw; the alert engine and the
// panel's bars and colours clamp percentages as they always did.
namespace meterly::Plausible {

// A percentage (used, remaining, probability) may stray a little outside 0...100 (an overrun),
// not beyond this either way.
inline constexpr double maxPercent = 1000;

// A reset, expiry or other time lies at most this far from now, either way (five years).
inline constexpr double maxSecondsFromNow = 5 * 365.25 * 86400;

// No quota window is longer than a year.
inline constexpr double maxWindowSeconds = 366 * 86400.0;

bool percent(double value);
bool date(Date when, Date now);
bool windowSeconds(double seconds);

// The value itself when it is present and plausible; else absent, as a missing one.
std::optional<double> percent(std::optional<double> value);
std::optional<Date> date(std::optional<Date> when, Date now);

}  // namespace meterly::Plausible
