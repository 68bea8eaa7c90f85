#pragma once

#include <optional>
#include <string>

#include "core/model/Date.h"
#include "core/model/TokenTally.h"

namespace meterly {

// One token-usage record from a local log or a usage report.
struct UsageEvent {
  Date date;
  TokenTally tally;
  std::optional<std::string> key;    // de-duplication key
  std::optional<std::string> model;  // model identifier as reported

  bool operator==(const UsageEvent&) const = default;
};

}  // namespace meterly
