#pragma once

#include <optional>
#include <string>

#include "core/model/Date.h"
#include "core/model/ProviderKind.h"
#include "core/model/RawEnum.h"

namespace meterly {

// What happened to a window.
enum class UsageAlertEventKind { warning, critical, exhausted, recovered };

template <>
struct EnumTraits<UsageAlertEventKind> {
  static constexpr std::array cases{UsageAlertEventKind::warning, UsageAlertEventKind::critical,
                                    UsageAlertEventKind::exhausted, UsageAlertEventKind::recovered};
  static constexpr std::array<std::string_view, 4> names{"warning", "critical", "exhausted",
                                                         "recovered"};
};

// One notification to post.
struct UsageAlertEvent {
  // "<state key>::<kind>::<whole seconds since 1970 of the evaluation>"
  std::string id;
  Vendor vendor = Vendor::gpt;
  ProviderKind provider = ProviderKind::codex;
  std::string windowTitle;
  UsageAlertEventKind kind = UsageAlertEventKind::warning;
  double remainingPercent = 0;
  std::optional<int> thresholdPercent;  // absent for recovered
  std::optional<Date> resetsAt;
  std::string title;
  std::string body;

  bool operator==(const UsageAlertEvent&) const = default;
};

}  // namespace meterly
