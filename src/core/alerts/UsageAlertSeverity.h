#pragma once

#include <compare>
#include <optional>

namespace meterly {

// The alert level of one window; levels compare by their integer value.
enum class UsageAlertSeverity : int { none = 0, warning = 1, critical = 2, exhausted = 3 };

constexpr int rawValue(UsageAlertSeverity severity) { return static_cast<int>(severity); }

// The level of 0...3; absent for any other integer.
constexpr std::optional<UsageAlertSeverity> usageAlertSeverity(long long raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<UsageAlertSeverity>(raw);
}

}  // namespace meterly
