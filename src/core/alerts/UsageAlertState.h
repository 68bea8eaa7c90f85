#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/alerts/UsageAlertSeverity.h"

namespace meterly {

// The alert memory of one quota window, kept between refreshes under its state key
// ("<kind raw value>::<window title>"; numberedStateKey for the next windows of a snapshot whose
// keys would be the same).
struct UsageAlertState {
  UsageAlertSeverity lastNotifiedSeverity = UsageAlertSeverity::none;
  std::optional<double> cycleResetAt;  // seconds since 1970
  double lastRemainingPercent = 0;
  bool wasAlertedInCycle = false;
  double updatedAt = 0;  // seconds since 1970

  bool operator==(const UsageAlertState&) const = default;
};

using UsageAlertStates = std::map<std::string, UsageAlertState>;

namespace UsageAlertStateCoding {

// The longest state key kept: a window title from outside is cut (see stateKey) so that the
// stored memory stays small.
inline constexpr std::size_t maxStateKeyBytes = 256;

// "<kind raw value>::<window title>", cut to maxStateKeyBytes at a character boundary.
std::string stateKey(std::string_view kindRawValue, std::string_view windowTitle);

// The key of the `ordinal`-th window (from 2) of a snapshot whose stateKey is `key` as well:
// `key` followed by " (ordinal)", cut so that the whole stays within maxStateKeyBytes.
std::string numberedStateKey(std::string_view key, std::size_t ordinal);

// {"lastNotifiedSeverity": 0...3, "cycleResetAt": n (only when present),
//  "lastRemainingPercent": n, "wasAlertedInCycle": bool, "updatedAt": n}
nlohmann::json encode(const UsageAlertState& state);

// Absent when a required key is missing or null, a value has the wrong JSON type, or the level is
// outside 0...3. Other keys are ignored; a missing or null "cycleResetAt" reads as absent.
std::optional<UsageAlertState> decode(const nlohmann::json& object);

// The whole map as one JSON object of state key to state object.
nlohmann::json encodeAll(const UsageAlertStates& states);
std::string encodeAllText(const UsageAlertStates& states);

// Reads entry by entry: an entry that does not decode, or whose key is longer than
// maxStateKeyBytes, is dropped alone, the others are kept.
// Anything but a JSON object (or text that is not one) gives an empty map.
UsageAlertStates decodeAll(const nlohmann::json& object);
UsageAlertStates decodeAllText(std::string_view text);

}  // namespace UsageAlertStateCoding
}  // namespace meterly
