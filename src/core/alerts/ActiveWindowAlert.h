#pragma once

#include <optional>
#include <string>

#include "base/ShownText.h"
#include "core/alerts/UsageAlertSeverity.h"
#include "core/model/Date.h"
#include "core/model/ProviderKind.h"

namespace meterly {

// One current alert of a quota window, as the panel and the tray label show it.
struct ActiveWindowAlert {
  Vendor vendor = Vendor::gpt;
  ProviderKind provider = ProviderKind::codex;
  ShownText windowTitle;
  UsageAlertSeverity severity = UsageAlertSeverity::warning;  // never none
  double remainingPercent = 0;                                // 0...100
  int thresholdPercent = 0;  // the warning line, the critical line, or 0 when exhausted
  std::optional<Date> resetsAt;

  // "<kind raw value>::<window title>": the window among the alerts of every source.
  std::string id() const { return std::string(rawValue(provider)) + "::" + windowTitle; }

  bool operator==(const ActiveWindowAlert&) const = default;
};

}  // namespace meterly
