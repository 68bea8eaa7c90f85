/*
 * Turns per-window alert states into JSON objects and back, and builds the string keys they are
 * stored under. decode is strict per record: a missing required member, a wrong JSON type, a
 * non-finite number or a level outside 0...3 rejects the whole record, while decodeAll drops only
 * that entry and keeps the rest. stateKey and windowStateKey build keys, and windowOrdinal
 * reverses windowStateKey by accepting only its exact suffix form, so the keys of windows that
 * share one title can be told apart.
 */
#include "core/alerts/UsageAlertState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/Utf8.h"
#include "core/util/LooseJson.h"

namespace meterly::UsageAlertStateCoding {

namespace {

// Rejects a missing member, a non-number, NaN and infinity; JSON integers are accepted and read as
// double.
std::optional<double> finiteNumber(const nlohmann::json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

}  // namespace

nlohmann::json encode(const UsageAlertState& state) {
  nlohmann::json object = nlohmann::json::object();
  // The level is stored as its integer 0...3, the form decode reads back through
  // usageAlertSeverity.
  object["lastNotifiedSeverity"] = rawValue(state.lastNotifiedSeverity);
  if (state.cycleResetAt) object["cycleResetAt"] = *state.cycleResetAt;
  object["lastRemainingPercent"] = state.lastRemainingPercent;
  object["wasAlertedInCycle"] = state.wasAlertedInCycle;
  object["updatedAt"] = state.updatedAt;
  if (state.windowSeconds) object["windowSeconds"] = *state.windowSeconds;
  // Writing the member only for window-keyed states means a keyedByPlace state round-trips,
  // because decode reads a missing keyedByWindow as keyedByPlace.
  if (!state.keyedByPlace) object["keyedByWindow"] = true;
  return object;
}

std::optional<UsageAlertState> decode(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  UsageAlertState state;

  const auto* severity = member(object, "lastNotifiedSeverity");
  // is_number_integer accepts signed and unsigned JSON integers but refuses floats, so 2.0 rejects
  // the record.
  if (severity == nullptr || !severity->is_number_integer()) return std::nullopt;
  // An unsigned value too large for a signed one is out of range anyway.
  const long long raw = severity->is_number_unsigned() && severity->get<std::uint64_t>() > 3
                            ? -1
                            : severity->get<long long>();
  // Any value outside 0...3, such as 4 or -1, gives no level and the record is dropped.
  const auto level = usageAlertSeverity(raw);
  if (!level) return std::nullopt;
  state.lastNotifiedSeverity = *level;

  // A present, non-null cycleResetAt that is not a finite number rejects the record rather than
  // reading as absent.
  if (const auto* cycle = member(object, "cycleResetAt"); cycle != nullptr && !cycle->is_null()) {
    auto value = finiteNumber(cycle);
    if (!value) return std::nullopt;
    state.cycleResetAt = *value;
  }

  auto remaining = finiteNumber(member(object, "lastRemainingPercent"));
  if (!remaining) return std::nullopt;
  state.lastRemainingPercent = *remaining;

  const auto* alerted = member(object, "wasAlertedInCycle");
  if (alerted == nullptr || !alerted->is_boolean()) return std::nullopt;
  state.wasAlertedInCycle = alerted->get<bool>();

  auto updated = finiteNumber(member(object, "updatedAt"));
  if (!updated) return std::nullopt;
  state.updatedAt = *updated;

  if (const auto* length = member(object, "windowSeconds");
      length != nullptr && !length->is_null()) {
    auto value = finiteNumber(length);
    if (!value) return std::nullopt;
    state.windowSeconds = *value;
  }

  // Three outcomes: missing or null marks an earlier-version record, a boolean is inverted into
  // keyedByPlace, and any other type rejects the record.
  const auto* byWindow = member(object, "keyedByWindow");
  if (byWindow == nullptr || byWindow->is_null()) {
    state.keyedByPlace = true;
  } else if (byWindow->is_boolean()) {
    state.keyedByPlace = !byWindow->get<bool>();
  } else {
    return std::nullopt;
  }
  return state;
}

std::string stateKey(std::string_view kindRawValue, std::string_view windowTitle) {
  std::string key = std::string(kindRawValue) + "::";
  // The title gets the bytes left under maxStateKeyBytes after the kind and separator; min keeps
  // the subtraction from wrapping when the prefix alone is longer, which leaves no room for the
  // title.
  key += utf8Prefix(windowTitle, maxStateKeyBytes - std::min(key.size(), maxStateKeyBytes));
  return key;
}

std::string windowStateKey(std::string_view key, std::size_t ordinal) {
  std::string result(key);
  // Ordinals 0 and 1 both give the bare key; for example "k::T" with ordinal 3 gives "k::T\x1f3".
  if (ordinal > 1) result += '\x1f' + std::to_string(ordinal);
  return result;
}

std::optional<std::size_t> windowOrdinal(std::string_view windowKey, std::string_view key) {
  if (!windowKey.starts_with(key)) return std::nullopt;
  if (windowKey.size() == key.size()) return 1;
  // starts_with alone would match a longer title such as "k::Tx" for "k::T"; the rest must
  // therefore be exactly the separator and digits.
  const std::string_view rest = windowKey.substr(key.size());
  // "\x1f" and a number from 2 with no leading zero: windowStateKey's own form, nothing else.
  if (rest.size() < 2 || rest.size() > 8 || rest[0] != '\x1f' || rest[1] == '0')
    return std::nullopt;
  // The length cap of 8 (separator plus at most seven digits) keeps this sum far from overflow;
  // for example "\x1f12" yields 12.
  std::size_t ordinal = 0;
  for (const char digit : rest.substr(1)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    ordinal = ordinal * 10 + static_cast<std::size_t>(digit - '0');
  }
  // With a leading zero already refused, this only catches "\x1f1", which windowStateKey never
  // writes because ordinal 1 is the bare key.
  if (ordinal < 2) return std::nullopt;
  return ordinal;
}

nlohmann::json encodeAll(const UsageAlertStates& states) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, state] : states) object[key] = encode(state);
  return object;
}

std::string encodeAllText(const UsageAlertStates& states) {
  // Invalid UTF-8 in a key (a window title from outside) is replaced rather than thrown.
  return encodeAll(states).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

UsageAlertStates decodeAll(const nlohmann::json& object) {
  UsageAlertStates states;
  if (!object.is_object()) return states;
  for (const auto& [key, value] : object.items()) {
    // The key length is checked before decoding, so an oversized key is skipped even when its
    // value is valid.
    if (key.size() > maxStateKeyBytes) continue;
    if (auto state = decode(value)) states.emplace(key, *state);
  }
  return states;
}

UsageAlertStates decodeAllText(std::string_view text) {
  const auto parsed = parseJson(text);
  return parsed ? decodeAll(*parsed) : UsageAlertStates{};
}

}  // namespace meterly::UsageAlertStateCoding
