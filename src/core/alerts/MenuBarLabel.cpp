/*
 * Works out the tray label text, its symbol name and the alert levels behind them from an Inputs
 * value. The constructor derives the enabled kinds, the normalized alert config and the active
 * vendor once, and every query reads those. Alert levels build upward: a kind's alerts come from
 * UsageAlertEngine, a vendor merges its kinds, and the overall level takes the highest over
 * vendors. Usage reads the highest used percentage of primary windows in the same way.
 */
#include "core/alerts/MenuBarLabel.h"

#include <algorithm>
#include <cmath>

#include "core/alerts/UsageAlertEngine.h"

namespace meterly::MenuBarLabel {

namespace {

// A remaining percentage as a whole number, halves away from zero.
std::string wholePercent(double remaining) { return std::to_string(std::lround(remaining)); }

// Any level above none, warning included, adds "!"; none adds nothing, so a quiet label has no
// mark.
std::string mark(UsageAlertSeverity severity) {
  return severity > UsageAlertSeverity::none ? "!" : "";
}

bool enabled(const Inputs& in, ProviderKind kind) { return in.enabledKinds.contains(kind); }

// Keeps each ProviderKind that isEnabled reports as on for these settings.
std::set<ProviderKind> enabledKinds(const SettingValues& settings) {
  std::set<ProviderKind> enabled;
  for (ProviderKind kind : allCases<ProviderKind>()) {
    if (isEnabled(settings, kind)) enabled.insert(kind);
  }
  return enabled;
}

}  // namespace

Inputs::Inputs(const std::map<ProviderKind, ProviderSnapshot>& snapshots,
               const SettingValues& settings)
    : snapshots(snapshots),
      settings(settings),
      enabledKinds(MenuBarLabel::enabledKinds(settings)),
      alertConfig(UsageAlertConfig::fromSettings(settings)),
      activeVendor(meterly::activeVendor(settings)) {}

// Disabled kinds and kinds without a snapshot give no alerts, and the engine is not asked.
std::vector<ActiveWindowAlert> activeAlerts(const Inputs& in, ProviderKind kind, Date now) {
  if (!enabled(in, kind)) return {};
  const auto it = in.snapshots.find(kind);
  if (it == in.snapshots.end()) return {};
  return UsageAlertEngine::evaluateActiveAlerts(it->second, in.alertConfig, now);
}

// Concatenates in kinds(vendor) order, then puts the most severe first and the lowest remaining
// first; the stable sort keeps that order for ties. Example: a warning at 18% and a critical at 8%
// sort critical first, and two warnings at 18% and 12% sort 12% first.
std::vector<ActiveWindowAlert> activeAlerts(const Inputs& in, Vendor vendor, Date now) {
  std::vector<ActiveWindowAlert> alerts;
  for (ProviderKind kind : kinds(vendor)) {
    auto more = activeAlerts(in, kind, now);
    alerts.insert(alerts.end(), more.begin(), more.end());
  }
  std::stable_sort(alerts.begin(), alerts.end(), [](const auto& a, const auto& b) {
    if (a.severity != b.severity) return a.severity > b.severity;
    return a.remainingPercent < b.remainingPercent;
  });
  return alerts;
}

// None when the vendor has no alert; std::max relies on the enum's order.
UsageAlertSeverity highestAlertSeverity(const Inputs& in, Vendor vendor, Date now) {
  UsageAlertSeverity highest = UsageAlertSeverity::none;
  for (const auto& alert : activeAlerts(in, vendor, now)) {
    highest = std::max(highest, alert.severity);
  }
  return highest;
}

// A vendor with no enabled kind could only add none, so skipping it leaves the result unchanged
// and saves the query.
UsageAlertSeverity overallAlertSeverity(const Inputs& in, Date now) {
  UsageAlertSeverity highest = UsageAlertSeverity::none;
  for (Vendor vendor : allCases<Vendor>()) {
    const auto vendorKinds = kinds(vendor);
    if (std::none_of(vendorKinds.begin(), vendorKinds.end(),
                     [&in](ProviderKind kind) { return enabled(in, kind); })) {
      continue;
    }
    highest = std::max(highest, highestAlertSeverity(in, vendor, now));
  }
  return highest;
}

// The selected-vendor style without an active vendor falls back to the overall level.
UsageAlertSeverity menuBarAlertSeverity(const Inputs& in, Date now) {
  if (!in.alertConfig.enabled) return UsageAlertSeverity::none;
  if (in.settings.menuBarStyle == MenuBarStyle::selectedVendor && in.activeVendor) {
    return highestAlertSeverity(in, *in.activeVendor, now);
  }
  return overallAlertSeverity(in, now);
}

// Values are not clamped, so 120 stays 120. The result is nullopt when no enabled kind has a
// snapshot with a finite primary usage.
std::optional<double> maxUsed(const Inputs& in, Vendor vendor) {
  std::optional<double> highest;
  for (ProviderKind kind : kinds(vendor)) {
    if (!enabled(in, kind)) continue;
    const auto it = in.snapshots.find(kind);
    if (it == in.snapshots.end()) continue;
    for (const QuotaWindow& window : it->second.primaryWindows()) {
      // A percentage that is not a number says nothing about the quota.
      if (!std::isfinite(window.usedPercent)) continue;
      if (!highest || window.usedPercent > *highest) highest = window.usedPercent;
    }
  }
  return highest;
}

std::optional<double> overallMax(const Inputs& in) {
  std::optional<double> highest;
  for (Vendor vendor : allCases<Vendor>()) {
    const auto used = maxUsed(in, vendor);
    if (used && (!highest || *used > *highest)) highest = used;
  }
  return highest;
}

std::string text(const Inputs& in, Date now) {
  switch (in.settings.menuBarStyle) {
    case MenuBarStyle::iconOnly:
      return {};
    case MenuBarStyle::maxOnly: {
      const auto used = overallMax(in);
      if (!used) return {};
      // Remaining is capped at 100 but not at 0. Used 99.6 gives 0.4, shown as used up; 99.4 gives
      // 0.6, shown as "剩1%"; used 120 gives -20, also used up; used -10 shows "剩100%".
      const double remaining = std::min(100.0 - *used, 100.0);
      if (remaining <= 0.5) return "已用完";
      return "剩" + wholePercent(remaining) + "%" + mark(overallAlertSeverity(in, now));
    }
    case MenuBarStyle::perVendor: {
      std::string label;
      for (Vendor vendor : allCases<Vendor>()) {
        const auto used = maxUsed(in, vendor);
        if (!used) continue;
        // Clamped both ways and never shown as used up: used 97 gives the vendor's letter and "3".
        // Vendors without usage are left out, and the rest are joined by spaces.
        const double remaining = std::clamp(100.0 - *used, 0.0, 100.0);
        if (!label.empty()) label += " ";
        label += std::string(letter(vendor)) + wholePercent(remaining) +
                 mark(highestAlertSeverity(in, vendor, now));
      }
      return label;
    }
    case MenuBarStyle::selectedVendor: {
      // Empty without an active vendor, and the name alone when that vendor has no usage.
      if (!in.activeVendor) return {};
      const Vendor vendor = *in.activeVendor;
      const std::string name(shortName(vendor));
      const auto used = maxUsed(in, vendor);
      if (!used) return name;
      const double remaining = std::min(100.0 - *used, 100.0);
      if (remaining <= 0.5) return name + " 已用完";
      return name + " 剩" + wholePercent(remaining) + "%" +
             mark(highestAlertSeverity(in, vendor, now));
    }
  }
  // Reached only by a style value that none of the cases names.
  return {};
}

std::string icon(const Inputs& in, Date now) {
  const UsageAlertSeverity severity = menuBarAlertSeverity(in, now);
  // The alert level wins over usage. Otherwise the gauge follows the same vendor choice as
  // menuBarAlertSeverity: used 72 gives the 67percent symbol, 85 and above the full one, and no
  // usage the empty one.
  if (severity >= UsageAlertSeverity::critical) return "exclamationmark.triangle.fill";
  if (severity == UsageAlertSeverity::warning) return "exclamationmark.triangle";
  const auto used = in.settings.menuBarStyle == MenuBarStyle::selectedVendor && in.activeVendor
                        ? maxUsed(in, *in.activeVendor)
                        : overallMax(in);
  if (!used) return "gauge.with.dots.needle.0percent";
  if (*used < 60) return "gauge.with.dots.needle.33percent";
  if (*used < 85) return "gauge.with.dots.needle.67percent";
  return "gauge.with.dots.needle.100percent";
}

}  // namespace meterly::MenuBarLabel
