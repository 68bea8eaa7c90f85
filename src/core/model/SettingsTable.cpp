/*
 * Answers questions about setting values. It looks up a setting's stored key by visiting every row
 * of the table, and works out from the disabled set which kinds and vendors are on and which
 * vendor is active.
 */
#include "core/model/SettingsTable.h"

#include <algorithm>

namespace meterly {

std::string_view storedKey(Setting setting) {
  std::string_view key;
  // Every row is visited; secrets has no row, so its key stays empty.
  forEachSetting([&](auto row) {
    if (row.setting == setting) key = row.storedKey;
  });
  return key;
}

bool isEnabled(const SettingValues& values, ProviderKind kind) {
  // Matches raw kind names, so stored names that belong to no kind have no effect.
  return !values.disabled.contains(rawString(kind));
}

std::vector<Vendor> enabledVendors(const SettingValues& values) {
  std::vector<Vendor> vendors;
  for (Vendor vendor : allCases<Vendor>()) {
    const auto vendorKinds = kinds(vendor);
    if (std::any_of(vendorKinds.begin(), vendorKinds.end(),
                    [&values](ProviderKind kind) { return isEnabled(values, kind); })) {
      vendors.push_back(vendor);
    }
  }
  return vendors;
}

std::optional<Vendor> activeVendor(const SettingValues& values) {
  const auto vendors = enabledVendors(values);
  if (vendors.empty()) return std::nullopt;
  // A selected vendor whose kinds are all off falls back to the first enabled one, e.g. gpt with
  // codex disabled gives claude if a claude kind is on.
  if (std::find(vendors.begin(), vendors.end(), values.selectedVendor) != vendors.end()) {
    return values.selectedVendor;
  }
  return vendors.front();
}

}  // namespace meterly
