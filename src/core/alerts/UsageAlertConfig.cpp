#include "core/alerts/UsageAlertConfig.h"

#include <algorithm>

namespace meterly {

UsageAlertConfig UsageAlertConfig::normalized() const {
  UsageAlertConfig copy = *this;
  copy.warningThresholdPercent = std::clamp(warningThresholdPercent, 5, 50);
  copy.criticalThresholdPercent = std::clamp(criticalThresholdPercent, 1, 45);
  if (copy.criticalThresholdPercent >= copy.warningThresholdPercent) {
    copy.criticalThresholdPercent = std::max(copy.warningThresholdPercent - 5, 1);
  }
  return copy;
}

}  // namespace meterly
