#pragma once

// The quota windows that Codex writes into its session logs.

#include <vector>

#include "core/model/Date.h"
#include "core/model/ProviderSnapshot.h"
#include "core/util/LooseJson.h"

namespace meterly::CodexRateLimits {

// A logged window is usable when the member of one of these names is an object with a number
// under `kUsedKey`. The line reader tests this on the hot path; localWindows builds the windows.
inline constexpr const char* kWindowNames[] = {"primary", "secondary"};
inline constexpr const char* kUsedKey = "used_percent";

// The windows of a logged "rate_limits" object, primary before secondary; a window without a
// used percentage is left out. A window without a reset date resets `resets_in_seconds` after
// `eventDate`.
std::vector<QuotaWindow> localWindows(const Json& rateLimits, Date eventDate);

}  // namespace meterly::CodexRateLimits
