#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ShownText.h"

namespace meterly {

// One egress IP address seen by a diagnosis run.
struct IPObservation {
  std::string ip;
  std::optional<ShownText> loc;     // country code reported with it
  std::optional<ShownText> colo;    // edge data-centre code reported with it
  double observedAt = 0;            // seconds since 1970

  bool operator==(const IPObservation&) const = default;
};

// The longest "loc" or "colo" text kept (real ones have 2 and 3 letters); an address is at most
// 45 characters.
inline constexpr std::size_t maxObservationTextBytes = 64;

// The stored IP history: vendor raw value to its observations, oldest first.
using IPHistoryRecord = std::map<std::string, std::vector<IPObservation>>;

namespace IPObservationCoding {

// {"ip": s, "loc": s (only when present), "colo": s (only when present), "observedAt": n}
nlohmann::json encode(const IPObservation& observation);
// Absent when "ip" or "observedAt" is missing or of the wrong type (or not finite), when "ip" is
// not an address literal, or when a present "loc" / "colo" is not a string (null reads as absent)
// or longer than maxObservationTextBytes. Another program may have written the file, so "loc" and
// "colo" are read as shown text, cleaned.
std::optional<IPObservation> decode(const nlohmann::json& object);

// Reads entry by entry: an observation that does not decode is dropped alone, a vendor entry that
// is not an array is dropped alone. Anything but a JSON object (or text that is not one) gives an
// empty record.
IPHistoryRecord decodeAll(const nlohmann::json& object);
IPHistoryRecord decodeAllText(std::string_view text);
nlohmann::json encodeAll(const IPHistoryRecord& record);
std::string encodeAllText(const IPHistoryRecord& record);

}  // namespace IPObservationCoding
}  // namespace meterly
