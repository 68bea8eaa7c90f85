/*
 * Normalizes the alert thresholds and builds the config from the settings rows.
 */
#include "core/alerts/UsageAlertConfig.h"

#include <algorithm>

#include "core/model/SettingsTable.h"

namespace meterly {

UsageAlertConfig UsageAlertConfig::normalized() const {
  UsageAlertConfig copy = *this;
  copy.warningThresholdPercent = std::clamp(warningThresholdPercent, 5, 50);
  copy.criticalThresholdPercent = std::clamp(criticalThresholdPercent, 1, 45);
  // The comparison uses the clamped values: warning 10 with critical 30 keeps critical at 30, then
  // drops it to 5; warning 5 with critical 5 gives max(0, 1) = 1.
  if (copy.criticalThresholdPercent >= copy.warningThresholdPercent) {
    copy.criticalThresholdPercent = std::max(copy.warningThresholdPercent - 5, 1);
  }
  return copy;
}

// Copies each alert row and normalizes once, so callers always get clamped thresholds.
UsageAlertConfig UsageAlertConfig::fromSettings(const SettingValues& values) {
  UsageAlertConfig config;
  config.enabled = values.usageAlertsEnabled;
  config.warningThresholdPercent = values.warningThresholdPercent;
  config.criticalThresholdPercent = values.criticalThresholdPercent;
  config.notifyOnExhausted = values.notifyOnExhausted;
  config.notifyOnResetRecovery = values.notifyOnResetRecovery;
  config.soundEnabled = values.alertSoundEnabled;
  return config.normalized();
}

}  // namespace meterly
