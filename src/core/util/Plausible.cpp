#include "core/util/Plausible.h"

#include <cmath>

namespace meterly::Plausible {

bool percent(double value) { return std::isfinite(value) && std::fabs(value) <= maxPercent; }

bool date(Date when, Date now) {
  const double distance = when - now;
  return std::isfinite(distance) && std::fabs(distance) <= maxSecondsFromNow;
}

bool windowSeconds(double seconds) { return std::isfinite(seconds) && seconds <= maxWindowSeconds; }

std::optional<double> percent(std::optional<double> value) {
  if (value && percent(*value)) return value;
  return std::nullopt;
}

std::optional<Date> date(std::optional<Date> when, Date now) {
  if (when && date(*when, now)) return when;
  return std::nullopt;
}

}  // namespace meterly::Plausible
