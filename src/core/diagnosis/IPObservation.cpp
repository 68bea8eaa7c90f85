/*
 * Converts egress-IP observations to and from JSON, one at a time through encode and decode and as
 * the whole vendor-keyed history through encodeAll and decodeAll. The text forms wrap these for
 * the stored file. decodeAll hands each array element to decode on its own, so one bad entry costs
 * only itself, never its neighbours or the rest of the record.
 */
#include "core/diagnosis/IPObservation.h"

#include <cmath>

#include "core/diagnosis/IPIntelligence.h"
#include "core/util/LooseJson.h"

namespace meterly::IPObservationCoding {

namespace {

// A present text, absent for a missing or null key; false when the value is of another type.
bool optionalText(const nlohmann::json& object, const char* key, std::optional<ShownText>& out) {
  // Returning true with `out` left untouched keeps the field absent, so a missing key and a JSON
  // null read the same.
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  // The length is checked on the raw bytes before cleaning, so an over-long value rejects the
  // whole observation rather than being shortened.
  if (it->get_ref<const std::string&>().size() > maxObservationTextBytes) return false;
  out = ShownText::clean(it->get_ref<const std::string&>());
  return true;
}

}  // namespace

nlohmann::json encode(const IPObservation& observation) {
  nlohmann::json object = nlohmann::json::object();
  object["ip"] = observation.ip;
  if (observation.loc) object["loc"] = observation.loc->str();
  if (observation.colo) object["colo"] = observation.colo->str();
  object["observedAt"] = observation.observedAt;
  return object;
}

std::optional<IPObservation> decode(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  IPObservation observation;
  const auto ip = object.find("ip");
  if (ip == object.end() || !ip->is_string()) return std::nullopt;
  // Only an address literal is kept as an observation's ip; any other string, such as a URL or a
  // path, drops the entry.
  if (!DegradationDiagnostics::isIPAddress(ip->get_ref<const std::string&>())) {
    return std::nullopt;
  }
  observation.ip = ip->get<std::string>();
  const auto at = object.find("observedAt");
  if (at == object.end() || !at->is_number()) return std::nullopt;
  observation.observedAt = at->get<double>();
  // Infinity and NaN are refused, so a decoded observedAt is always a finite number of seconds.
  if (!std::isfinite(observation.observedAt)) return std::nullopt;
  if (!optionalText(object, "loc", observation.loc)) return std::nullopt;
  if (!optionalText(object, "colo", observation.colo)) return std::nullopt;
  return observation;
}

IPHistoryRecord decodeAll(const nlohmann::json& object) {
  IPHistoryRecord record;
  if (!object.is_object()) return record;
  for (const auto& [vendor, list] : object.items()) {
    if (!list.is_array()) continue;
    // The vendor's list is created before its items are read, so an array whose items all fail to
    // decode still appears, as an empty list.
    auto& observations = record[vendor];
    for (const auto& item : list) {
      if (auto observation = decode(item)) observations.push_back(std::move(*observation));
    }
  }
  return record;
}

IPHistoryRecord decodeAllText(std::string_view text) {
  const auto parsed = parseJson(text);
  // Text that does not parse is treated like a non-object and gives an empty history.
  return parsed ? decodeAll(*parsed) : IPHistoryRecord{};
}

nlohmann::json encodeAll(const IPHistoryRecord& record) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [vendor, observations] : record) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& observation : observations) list.push_back(encode(observation));
    object[vendor] = std::move(list);
  }
  return object;
}

std::string encodeAllText(const IPHistoryRecord& record) {
  // Indent -1 gives compact one-line output; error_handler_t::replace puts U+FFFD in place of
  // invalid UTF-8 in any string instead of throwing, so writing the history does not throw on bad
  // bytes.
  return encodeAll(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace meterly::IPObservationCoding
