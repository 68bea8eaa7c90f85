#pragma once

#include <vector>

#include "core/model/Date.h"
#include "core/model/ProviderSnapshot.h"
#include "core/model/TokenTally.h"

namespace meterly {

// The local token figures of one tool: today (from the start of the local day) and the last
// 7 × 24 hours, each with its estimated cost in US dollars.
struct LocalUsageSummary {
  TokenTally today;
  TokenTally last7Days;
  double todayCostUSD = 0;
  double last7DaysCostUSD = 0;

  bool operator==(const LocalUsageSummary&) const = default;
};

// One rate-limit record of a Codex session log: when it was logged and its windows, primary
// before secondary, never empty.
struct LimitSnapshot {
  Date date;
  std::vector<QuotaWindow> windows;

  bool operator==(const LimitSnapshot&) const = default;
};

}  // namespace meterly
