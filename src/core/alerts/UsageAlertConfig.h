#pragma once

#include <array>

namespace meterly {

struct SettingValues;

// The user's alert settings. Thresholds are remaining percentages.
struct UsageAlertConfig {
  bool enabled = true;
  int warningThresholdPercent = 20;
  int criticalThresholdPercent = 10;
  bool notifyOnExhausted = true;
  bool notifyOnResetRecovery = true;
  bool soundEnabled = true;

  // The threshold choices of the settings page, in display order.
  static constexpr std::array<int, 7> warningOptions{50, 40, 30, 25, 20, 15, 10};
  static constexpr std::array<int, 5> criticalOptions{25, 20, 15, 10, 5};

  // Warning clamped to 5...50, critical to 1...45 and strictly below the warning line
  // (max(warning - 5, 1) when it is not). The flags are copied unchanged.
  UsageAlertConfig normalized() const;
  // The alert rows of the settings, normalized.
  static UsageAlertConfig fromSettings(const SettingValues& values);

  bool operator==(const UsageAlertConfig&) const = default;
};

}  // namespace meterly
