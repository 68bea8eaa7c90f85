/*
 * Turns the primary and secondary windows of a logged rate-limit object into quota windows, taking
 * the reset time from resets_at or else from resets_in_seconds after the event's date;
 * window_minutes, converted to seconds, gives the title and the length.
 */
#include "core/logs/CodexRateLimits.h"

#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/util/Plausible.h"

namespace meterly::CodexRateLimits {

std::vector<QuotaWindow> localWindows(const Json& rateLimits, Date eventDate) {
  std::vector<QuotaWindow> windows;
  for (const char* name : kWindowNames) {
    const Json* window = member(rateLimits, name);
    if (!window || !window->is_object()) continue;
    const auto used = num(*window, kUsedKey);
    if (!used) continue;
    QuotaWindow w;
    w.usedPercent = *used;
    w.resetsAt = DateUtil::parseFlexible(member(*window, "resets_at"));
    if (!w.resetsAt) {
      // A relative reset counts from the logged event's date, not from now.
      if (auto in = num(*window, "resets_in_seconds")) w.resetsAt = eventDate + *in;
    }
    const auto minutes = num(*window, "window_minutes");
    // Without window_minutes the title is made from an absent length.
    w.title = ShownText::clean(
        Fmt::windowTitle(minutes ? std::optional<double>(*minutes * 60) : std::nullopt));
    if (minutes) w.lengthSeconds = Plausible::windowLength(*minutes * 60);
    windows.push_back(std::move(w));
  }
  return windows;
}

}  // namespace meterly::CodexRateLimits
