#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/AppearanceMode.h"
#include "core/model/MenuBarStyle.h"
#include "core/model/ProviderKind.h"

namespace meterly {

using StringSet = std::set<std::string>;

// Every preference kept in the defaults store, one row each: the name in the code, its type, the
// key it is stored under and its default. A new setting is one more row; the app's settings read,
// write and announce every row the same way, the tray label is worked out from all of them
// (MenuBarLabel::Inputs), and the command line reads the rows it needs by their name here
// (StoredSettings.h), never by a key of its own.
#define METERLY_SETTINGS(ROW)                                                                    \
  ROW(refreshMinutes, int, "refreshMinutes", 5)                                                  \
  ROW(menuBarStyle, MenuBarStyle, "menuBarStyle", MenuBarStyle::selectedVendor)                  \
  ROW(appearance, AppearanceMode, "appearanceMode", AppearanceMode::system)                      \
  ROW(selectedVendor, Vendor, "selectedVendor", Vendor::gpt)                                     \
  ROW(disabled, StringSet, "disabledProviders", StringSet{}) /* raw kind names */                \
  ROW(anthropicBudget, double, "anthropicBudget", 0.0)       /* US dollars a month */            \
  ROW(showRadar, bool, "showRadar", true)                                                        \
  ROW(customRadarURL, std::string, "customRadarURL", std::string())                              \
  ROW(ignoredUpdateVersion, std::string, "ignoredUpdateVersion", std::string())                  \
  ROW(usageAlertsEnabled, bool, "usageAlertsEnabled", true)                                      \
  ROW(warningThresholdPercent, int, "warningThresholdPercent", 20)                               \
  ROW(criticalThresholdPercent, int, "criticalThresholdPercent", 10)                             \
  ROW(notifyOnExhausted, bool, "notifyOnExhausted", true)                                        \
  ROW(notifyOnResetRecovery, bool, "notifyOnResetRecovery", true)                                \
  ROW(alertSoundEnabled, bool, "alertSoundEnabled", true)

// The name of every setting; `secrets` stands for the sources' secrets, kept in the keyring, not in the table.
enum class Setting {
#define METERLY_SETTING_NAME(name, type, key, fallback) name,
  METERLY_SETTINGS(METERLY_SETTING_NAME)
#undef METERLY_SETTING_NAME
      secrets
};

// The values of every row.
struct SettingValues {
#define METERLY_SETTING_FIELD(name, type, key, fallback) type name = fallback;
  METERLY_SETTINGS(METERLY_SETTING_FIELD)
#undef METERLY_SETTING_FIELD
};

// One row, as a type: `SettingRow<Setting::showRadar>::Type` is bool; `fallback()` its default.
template <Setting S>
struct SettingRow;

#define METERLY_SETTING_ROW(name, type, key, initial)                  \
  template <>                                                          \
  struct SettingRow<Setting::name> {                                   \
    using Type = type;                                                 \
    static constexpr Setting setting = Setting::name;                  \
    static constexpr std::string_view storedKey = key;                 \
    static constexpr auto field = &SettingValues::name;                \
    static Type fallback() { return initial; }                         \
  };
METERLY_SETTINGS(METERLY_SETTING_ROW)
#undef METERLY_SETTING_ROW

template <Setting S>
using SettingType = typename SettingRow<S>::Type;

// Calls `visit(SettingRow<S>{})` for every row, in table order.
template <typename Visit>
void forEachSetting(Visit&& visit) {
#define METERLY_SETTING_VISIT(name, type, key, fallback) visit(SettingRow<Setting::name>{});
  METERLY_SETTINGS(METERLY_SETTING_VISIT)
#undef METERLY_SETTING_VISIT
}

// The stored key of a row ("" for the admin key).
std::string_view storedKey(Setting setting);

// What the values imply, worked out here for the app's settings and the tray label alike.
// A kind is on unless its raw name is among the disabled ones.
bool isEnabled(const SettingValues& values, ProviderKind kind);
// The vendors in tab order with at least one kind on.
std::vector<Vendor> enabledVendors(const SettingValues& values);
// The selected vendor when it has a kind on, else the first vendor that has one, else none.
std::optional<Vendor> activeVendor(const SettingValues& values);

}  // namespace meterly
