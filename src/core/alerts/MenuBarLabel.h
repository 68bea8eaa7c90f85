#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/alerts/ActiveWindowAlert.h"
#include "core/alerts/UsageAlertConfig.h"
#include "core/alerts/UsageAlertSeverity.h"
#include "core/model/Date.h"
#include "core/model/MenuBarStyle.h"
#include "core/model/ProviderSnapshot.h"
#include "core/model/SettingsTable.h"

// The tray label and the alert queries behind it, worked out from the latest snapshots and the
// user's choices. Pure: the time is always passed in.
namespace meterly::MenuBarLabel {

// What the label is worked out from: the latest snapshots and every row of the settings table,
// so that a rule reading a new row needs no other wiring. Both are only referred to: the inputs
// must not outlive them.
struct Inputs {
  Inputs(const std::map<ProviderKind, ProviderSnapshot>& snapshots, const SettingValues& settings);

  const std::map<ProviderKind, ProviderSnapshot>& snapshots;
  const SettingValues& settings;
  // Worked out from the settings by the rules the app's settings follow (SettingsTable.h).
  const std::set<ProviderKind> enabledKinds;
  const UsageAlertConfig alertConfig;       // `enabled` switches every alert off
  const std::optional<Vendor> activeVendor;  // the selected vendor, or the first enabled one
};

// The current alerts of one kind: none for a disabled kind or one without a snapshot.
std::vector<ActiveWindowAlert> activeAlerts(const Inputs& in, ProviderKind kind, Date now);
// The alerts of a vendor's enabled kinds, most severe first, then lowest remaining first (stable).
std::vector<ActiveWindowAlert> activeAlerts(const Inputs& in, Vendor vendor, Date now);
UsageAlertSeverity highestAlertSeverity(const Inputs& in, Vendor vendor, Date now);
// The highest level over the vendors with an enabled kind.
UsageAlertSeverity overallAlertSeverity(const Inputs& in, Date now);
// The level the label marks: none with alerts off; the active vendor's with the selected-vendor
// style, the overall one otherwise.
UsageAlertSeverity menuBarAlertSeverity(const Inputs& in, Date now);

// The highest used percentage of a vendor's enabled kinds (primary windows only), and overall.
std::optional<double> maxUsed(const Inputs& in, Vendor vendor);
std::optional<double> overallMax(const Inputs& in);

// A short remaining-quota text and a symbol name.
std::string text(const Inputs& in, Date now);
std::string icon(const Inputs& in, Date now);

}  // namespace meterly::MenuBarLabel
