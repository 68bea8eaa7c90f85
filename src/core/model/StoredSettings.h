#pragma once

#include <optional>
#include <string>

#include "core/model/SettingsTable.h"
#include "platform/DefaultsStore.h"

namespace meterly {

// Reading the rows of the settings table from the defaults store, the same way for the app and
// the command line.

// What the store holds under a key, as a value of the row's type; absent when the key is missing
// or holds something else. An integer out of range is clamped; an enumeration reads its raw value.
std::optional<bool> readStored(const DefaultsStore& d, const std::string& key, bool*);
std::optional<int> readStored(const DefaultsStore& d, const std::string& key, int*);
std::optional<double> readStored(const DefaultsStore& d, const std::string& key, double*);
std::optional<std::string> readStored(const DefaultsStore& d, const std::string& key, std::string*);
std::optional<StringSet> readStored(const DefaultsStore& d, const std::string& key, StringSet*);

template <typename E>
std::optional<E> readStored(const DefaultsStore& d, const std::string& key, E*) {
  const std::optional<std::string> raw = d.string(key);
  if (!raw) return std::nullopt;
  return fromRawValue<E>(*raw);
}

// The row's value under its key; absent when missing or of another kind.
template <Setting S>
std::optional<SettingType<S>> readStored(const DefaultsStore& d) {
  return readStored(d, std::string(SettingRow<S>::storedKey), static_cast<SettingType<S>*>(nullptr));
}

// The row's value under its key, else its default.
template <Setting S>
SettingType<S> storedOrDefault(const DefaultsStore& d) {
  std::optional<SettingType<S>> stored = readStored<S>(d);
  return stored ? std::move(*stored) : SettingRow<S>::fallback();
}

}  // namespace meterly
