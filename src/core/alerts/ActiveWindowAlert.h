#pragma once

#include <optional>
#include <string>

#include "core/alerts/UsageAlertSeverity.h"
#include "core/model/Date.h"
#include "core/model/ProviderKind.h"

namespace meterly {

// One current alert of a quota window, as the panel and the tray label show it.
struct ActiveWindowAlert {
  Vendor vendor = Vendor::gpt;
  ProviderKind provider = ProviderKind::codex;
  std::string windowTitle;
  UsageAlertSeverity severity = UsageAlertSeverity::warning;  // never none
  double remainingPercent = 0;                                // 0...100
  int thresholdPercent = 0;  // the warning line, the critical line, or 0 when exhausted
  std::optional<Date> resetsAt;

  // "<kind raw value>::<window title>", the same text as the window's alert state key.
  std::string id() const { return std::string(rawValue(provider)) + "::" + windowTitle; }

  bool operator==(const ActiveWindowAlert&) const = default;
};

}  // namespace meterly
