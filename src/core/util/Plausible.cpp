#include "core/util/Plausible.h"

#include <cmath>

namespace meterly::Plausible {

bool percent(double value) { return std::isfinite(value) && std::fabs(value) <= maxPercent; }

bool date(Date when, Date now) {
  const double distance = when - now;
  return std::isfinite(distance) && std::fabs(distance) <= maxSecondsFromNow;
}

bool windowSeconds(double seconds) { return std::isfinite(seconds) && seconds <= maxWindowSeconds; }

bool runSeconds(double seconds) { return std::isfinite(seconds) && seconds <= maxRunSeconds; }

bool amount(double value) { return std::isfinite(value) && std::fabs(value) <= maxAmount; }

bool budget(double value) { return amount(value) && value >= minBudget; }

std::optional<double> percent(std::optional<double> value) {
  if (value && percent(*value)) return value;
  return std::nullopt;
}

std::optional<Date> date(std::optional<Date> when, Date now) {
  if (when && date(*when, now)) return when;
  return std::nullopt;
}

std::optional<double> amount(std::optional<double> value) {
  if (value && amount(*value)) return value;
  return std::nullopt;
}

std::optional<double> windowLength(std::optional<double> seconds) {
  if (seconds && *seconds > 0 && windowSeconds(*seconds)) return seconds;
  return std::nullopt;
}

std::optional<double> usedPercent(const QuotaWindow& window) {
  const double value = window.usedPercent;
  switch (window.percentBasis) {
    case PercentBasis::claimed: return percent(std::optional<double>(value));
    case PercentBasis::workedOut:
      if (std::isfinite(value)) return value;
      return std::nullopt;
    case PercentBasis::absurdAmount: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace meterly::Plausible
