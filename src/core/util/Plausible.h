#pragma once

#include <optional>

#include "core/model/Date.h"
#include "core/model/ProviderSnapshot.h"

// Whether a number from an answer is one anyone could mean. The texts of the dump and the panel's
// labels show a value that is not (not finite, or far outside any sensible range) as unknown, in
// the wording they use for a missing value, instead of printing it raw; the alert engine and the
// panel's bars and colours clamp percentages as they always did.
namespace meterly::Plausible {

// A percentage an answer claims (used, remaining, probability) may stray a little outside
// 0...100 (an overrun), not beyond this either way. A share worked out here from two sensible
// amounts has no such bound: a budget spent 23 times over is 2335.1%.
inline constexpr double maxPercent = 1000;

// A reset, expiry or other time lies at most this far from now, either way (five years).
inline constexpr double maxSecondsFromNow = 5 * 365.25 * 86400;

// No quota window is longer than a year.
inline constexpr double maxWindowSeconds = 366 * 86400.0;

// No single run of a tool (the live probe's question) takes a day.
inline constexpr double maxRunSeconds = 86400;

// No account holds, is granted or spends more money (US dollars) or credits than a trillion,
// either way.
inline constexpr double maxAmount = 1e12;

// No one sets a budget below a cent: any cost would be a share of it too large to mean anything.
inline constexpr double minBudget = 0.01;

bool percent(double value);
bool date(Date when, Date now);
bool windowSeconds(double seconds);
// A run's duration as a tool reports it: finite and at most maxRunSeconds (below zero it reads
// as zero).
bool runSeconds(double seconds);
bool amount(double value);
bool budget(double value);

// The value itself when it is present and plausible; else absent, as a missing one.
std::optional<double> percent(std::optional<double> value);
std::optional<Date> date(std::optional<Date> when, Date now);
std::optional<double> amount(std::optional<double> value);
// A window length in seconds: present, more than zero and plausible (windowSeconds).
std::optional<double> windowLength(std::optional<double> seconds);

// The used share a window's texts show, by what it is (`percentBasis`): a claimed figure within
// maxPercent, a share worked out from sensible amounts at any finite size; else absent.
std::optional<double> usedPercent(const QuotaWindow& window);

}  // namespace meterly::Plausible
