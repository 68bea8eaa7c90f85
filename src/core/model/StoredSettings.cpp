/*
 * Each readStored overload picks the DefaultsStore accessor for one row type; the unused pointer
 * argument only selects the overload. A missing key or a value of another kind passes through as
 * nullopt.
 */
#include "core/model/StoredSettings.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace meterly {

std::optional<bool> readStored(const DefaultsStore& d, const std::string& key, bool*) {
  return d.boolean(key);
}

std::optional<int> readStored(const DefaultsStore& d, const std::string& key, int*) {
  const std::optional<std::int64_t> stored = d.integer(key);
  if (!stored) return std::nullopt;
  // A stored 64-bit integer is clamped to the int range rather than truncated: 3000000000 reads as
  // 2147483647.
  return static_cast<int>(std::clamp<std::int64_t>(*stored, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

std::optional<double> readStored(const DefaultsStore& d, const std::string& key, double*) {
  return d.number(key);
}

std::optional<std::string> readStored(const DefaultsStore& d, const std::string& key, std::string*) {
  return d.string(key);
}

std::optional<StringSet> readStored(const DefaultsStore& d, const std::string& key, StringSet*) {
  const auto list = d.stringArray(key);
  if (!list) return std::nullopt;
  // The set is built from the whole stored array.
  return StringSet(list->begin(), list->end());
}

}  // namespace meterly
