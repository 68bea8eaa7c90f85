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
  static constexpr auto names =
      std::to_array<std::string_view>({"warning", "critical", "exhausted", "recovered"});
};
static_assert(enumTraitsAgree<UsageAlertEventKind>(),
              "UsageAlertEvent.h: EnumTraits<UsageAlertEventKind> needs one case and one name per "
              "enumerator, in declaration order");

// One notification to post.
struct UsageAlertEvent {
  // "<state key>::<kind>::<whole seconds since 1970 of the evaluation>"
  std::string id;
  // The alert state key of the window (UsageAlertStateCoding), one of its own per window.
  std::string stateKey;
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
