#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/ShownText.h"
#include "core/alerts/UsageAlertSeverity.h"

namespace meterly {

// The alert memory of one quota window, kept between refreshes under its state key
// ("<kind raw value>::<window title>", windowStateKey for the next windows of a snapshot that share
// the title). Which stored state is a window's own is told by its length and reset time (see
// UsageAlertEngine::evaluate), so a key names a window, not its place in an answer.
struct UsageAlertState {
  UsageAlertSeverity lastNotifiedSeverity = UsageAlertSeverity::none;
  std::optional<double> cycleResetAt;  // seconds since 1970
  double lastRemainingPercent = 0;
  bool wasAlertedInCycle = false;
  double updatedAt = 0;  // seconds since 1970
  std::optional<double> windowSeconds;  // the window's length, when it is known
  // Read from a record written before states followed their windows: its key may be a numbered
  // title (the window's place in the answer) or a title cut to 256 bytes.
  bool keyedByPlace = false;

  bool operator==(const UsageAlertState&) const = default;
};

using UsageAlertStates = std::map<std::string, UsageAlertState>;

namespace UsageAlertStateCoding {

// The longest state key kept: the kind's name, a whole shown title and an ordinal (windowStateKey).
// Different titles never share a key.
inline constexpr std::size_t maxStateKeyBytes = 64 + 4 * ShownText::maxCharacters;

// "<kind raw value>::<window title>", cut to maxStateKeyBytes at a character boundary (which a
// shown title never reaches).
std::string stateKey(std::string_view kindRawValue, std::string_view windowTitle);

// The key of the `ordinal`-th window (from 1) of a snapshot whose windows share the stateKey `key`:
// `key` itself for the first, else `key`, U+001F and the ordinal in decimal. A shown title holds
// no control character, so this is never the key of another title.
std::string windowStateKey(std::string_view key, std::size_t ordinal);

// The ordinal of `windowKey` among the keys windowStateKey makes of `key`; absent for another key.
std::optional<std::size_t> windowOrdinal(std::string_view windowKey, std::string_view key);

// {"lastNotifiedSeverity": 0...3, "cycleResetAt": n (only when present),
//  "lastRemainingPercent": n, "wasAlertedInCycle": bool, "updatedAt": n,
//  "windowSeconds": n (only when present), "keyedByWindow": true (unless keyedByPlace)}
nlohmann::json encode(const UsageAlertState& state);

// Absent when a required key is missing or null, a value has the wrong JSON type, or the level is
// outside 0...3. Other keys are ignored; a missing or null "cycleResetAt" or "windowSeconds" reads
// as absent; a missing or null "keyedByWindow" (a record of an earlier version) as keyedByPlace.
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
