// The tray label and the alert queries, worked out from plain snapshots, settings and a time.
#include "core/alerts/MenuBarLabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "support/MenuBarSymbols.h"

namespace meterly {
namespace {

using Windows = std::vector<std::pair<std::string, double>>;
using Snapshots = std::map<ProviderKind, Windows>;

// Every snapshot is stamped with this time, and every query is asked at it, so no snapshot is ever
// old.
const Date kNow(1'773'489'600);  // 2026-03-14T12:00:00Z

const ProviderKind codex = ProviderKind::codex;
const ProviderKind claude = ProviderKind::claude;
const ProviderKind api = ProviderKind::anthropicAPI;
const ProviderKind agy = ProviderKind::antigravity;

// The full list of kinds, used to disable every kind at once.
std::vector<ProviderKind> everyKind() {
  return {allCases<ProviderKind>().begin(), allCases<ProviderKind>().end()};
}

using namespace test;  // the symbol names

// Builds one snapshot per listed kind, with its windows in the given order and titles passed
// through ShownText::clean. A kind listed with no windows still gets a snapshot, just one without
// windows.
std::map<ProviderKind, ProviderSnapshot> snapshotsOf(const Snapshots& given) {
  std::map<ProviderKind, ProviderSnapshot> out;
  for (const auto& [kind, windows] : given) {
    ProviderSnapshot snapshot;
    snapshot.kind = kind;
    snapshot.updatedAt = kNow;
    for (const auto& [title, used] : windows) {
      QuotaWindow window;
      window.title = ShownText::clean(title);
      window.usedPercent = used;
      snapshot.windows.push_back(window);
    }
    out[kind] = snapshot;
  }
  return out;
}

// The settings a label is worked out with; every kind is enabled unless listed.
struct Settings {
  // The cases fill these fields by position, so their order is part of every case table below.
  MenuBarStyle style = MenuBarStyle::selectedVendor;
  Vendor selected = Vendor::gpt;
  bool alerts = true;
  // Thresholds on the remaining share. In the cases a window warns once its remaining share is at
  // or below warning and turns critical at or below critical: with 20 and 10, a use of 85 (15%
  // left) warns, and a use of 80 with a critical of 20 is critical.
  int warning = 20;
  int critical = 10;
  std::vector<ProviderKind> disabled;
};

SettingValues valuesOf(const Settings& s) {
  SettingValues values;
  values.menuBarStyle = s.style;
  values.selectedVendor = s.selected;
  values.usageAlertsEnabled = s.alerts;
  values.warningThresholdPercent = s.warning;
  values.criticalThresholdPercent = s.critical;
  // Disabled kinds are stored by their raw string names, the same names that start the alert ids.
  for (ProviderKind kind : s.disabled) values.disabled.insert(rawString(kind));
  return values;
}

TEST(MenuBarLabelTest, TextAndIconFollowTheStyleTheDataAndTheAlerts) {
  struct Case {
    const char* name;
    Snapshots snapshots;
    Settings settings;
    std::string text;
    std::string icon;
  };
  using S = MenuBarStyle;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Icons in these cases: gauge0 with no data, gauge33 below 60% used, gauge67 below 85%, gauge100
  // from 85%, triangle for a warning, and triangleFill for a critical or exhausted level.
  // Remaining shares are rounded with halves away from zero and clamped to 0–100. Half a percent
  // or less left reads "已用完": 99.5 is used up, while 99.4 leaves 0.6 and shows "剩1%". perVendor
  // prints G, C and A in vendor order. selectedVendor falls back to the first enabled vendor.
  const Case cases[] = {
      {"maxOnly rounds the remaining share", {{codex, {{"5h", 72.4}}}, {claude, {{"week", 10}}}},
       {S::maxOnly}, "剩28%", gauge67},
      {"maxOnly marks an alert of any vendor",
       {{codex, {{"5h", 72.4}}}, {claude, {{"week", 10}}}},
       {S::maxOnly, Vendor::claude, true, 30, 10}, "剩28%!", triangle},
      {"maxOnly used up", {{codex, {{"5h", 99.6}}}}, {S::maxOnly, Vendor::gpt, false}, "已用完",
       gauge100},
      {"maxOnly used up carries no mark", {{codex, {{"5h", 100}}}}, {S::maxOnly}, "已用完",
       triangleFill},
      {"maxOnly at exactly half a percent left", {{codex, {{"5h", 99.5}}}},
       {S::maxOnly, Vendor::gpt, false}, "已用完", gauge100},
      {"maxOnly just above half a percent", {{codex, {{"5h", 99.4}}}},
       {S::maxOnly, Vendor::gpt, false}, "剩1%", gauge100},
      {"maxOnly rounds halves away from zero", {{codex, {{"5h", 57.5}}}}, {S::maxOnly}, "剩43%",
       gauge33},
      {"maxOnly negative use counts as nothing used", {{codex, {{"5h", -5}}}}, {S::maxOnly},
       "剩100%", gauge33},
      {"maxOnly without data", {}, {S::maxOnly}, "", gauge0},
      {"perVendor one figure per vendor with its own mark",
       {{codex, {{"5h", 30}}}, {claude, {{"week", 80}}}},
       {S::perVendor, Vendor::gpt, true, 30, 20}, "G70 C20!", triangleFill},
      {"perVendor has no used-up wording", {{codex, {{"5h", 100}}}},
       {S::perVendor, Vendor::gpt, false}, "G0", gauge100},
      {"perVendor clamps and orders the vendors",
       {{agy, {{"Gemini Pro", 10}}}, {codex, {{"5h", 130}}}, {api, {{"budget", -10}}}},
       {S::perVendor, Vendor::gpt, false}, "G0 C100 A90", gauge100},
      {"perVendor without data", {}, {S::perVendor}, "", gauge0},
      {"selectedVendor before its first snapshot", {{claude, {{"week", 50}}}}, {}, "GPT", gauge0},
      {"selectedVendor Claude before its first snapshot", {}, {S::selectedVendor, Vendor::claude},
       "Claude", gauge0},
      {"selectedVendor AGY before its first snapshot", {},
       {S::selectedVendor, Vendor::antigravity}, "AGY", gauge0},
      {"selectedVendor at 60 percent", {{codex, {{"5h", 60}}}}, {}, "GPT 剩40%", gauge67},
      {"selectedVendor in warning", {{codex, {{"5h", 20}, {"week", 85}}}}, {}, "GPT 剩15%!",
       triangle},
      {"selectedVendor ignores the other vendors' alerts",
       {{codex, {{"5h", 20}}}, {claude, {{"week", 95}}}}, {}, "GPT 剩80%", gauge33},
      {"selectedVendor used up", {{claude, {{"week", 99.5}}}},
       {S::selectedVendor, Vendor::claude}, "Claude 已用完", triangleFill},
      {"selectedVendor without an active vendor", {{claude, {{"week", 40}}}},
       {S::selectedVendor, Vendor::gpt, true, 20, 10, everyKind()}, "", gauge0},
      {"selectedVendor falls back to the first enabled vendor and its level",
       {{claude, {{"week", 95}}}}, {S::selectedVendor, Vendor::gpt, true, 20, 10, {codex}},
       "Claude 剩5%!", triangleFill},
      {"iconOnly has no text", {{codex, {{"5h", 90}}}}, {S::iconOnly}, "", triangleFill},
      {"iconOnly marks the overall level, not the active vendor's",
       {{codex, {{"5h", 10}}}, {claude, {{"week", 85}}}}, {S::iconOnly, Vendor::gpt}, "",
       triangle},
      {"alerts off: no mark and no triangle", {{codex, {{"5h", 95}}}},
       {S::selectedVendor, Vendor::gpt, false}, "GPT 剩5%", gauge100},
      {"alerts off everywhere", {{codex, {{"5h", 95}}}, {claude, {{"week", 100}}}},
       {S::perVendor, Vendor::gpt, false}, "G5 C0", gauge100},
      {"gauge below 60", {{codex, {{"5h", 59.9}}}}, {S::iconOnly}, "", gauge33},
      {"gauge below 85", {{codex, {{"5h", 84.9}}}}, {S::iconOnly, Vendor::gpt, false}, "",
       gauge67},
      {"gauge from 85", {{codex, {{"5h", 85}}}}, {S::iconOnly, Vendor::gpt, false}, "", gauge100},
      {"antigravity counts its Gemini windows",
       {{agy, {{"gemini 3 Pro", 40}, {"Claude Sonnet", 90}}}},
       {S::selectedVendor, Vendor::antigravity}, "AGY 剩60%", gauge33},
      {"antigravity without Gemini counts every window",
       {{agy, {{"Claude Sonnet", 90}, {"GPT-OSS", 10}}}},
       {S::selectedVendor, Vendor::antigravity}, "AGY 剩10%!", triangleFill},
      {"a disabled kind's stale snapshot does not count",
       {{claude, {{"week", 97}}}, {api, {{"budget", 30}}}},
       {S::selectedVendor, Vendor::claude, true, 20, 10, {claude}}, "Claude 剩70%", gauge33},
      {"a disabled vendor's stale alert is not overall", {{claude, {{"week", 97}}}},
       {S::maxOnly, Vendor::gpt, true, 20, 10, {claude, api}}, "", gauge0},
      {"a use that is not a number is passed over", {{codex, {{"5h", nan}, {"week", 30}}}}, {},
       "GPT 剩70%", gauge33},
  };
  // Text and icon are checked from the same inputs. Each failure names its case, since the table
  // runs inside one test.
  for (const Case& c : cases) {
    const auto snapshots = snapshotsOf(c.snapshots);
    const SettingValues values = valuesOf(c.settings);
    const MenuBarLabel::Inputs in(snapshots, values);
    EXPECT_EQ(MenuBarLabel::text(in, kNow), c.text) << c.name;
    EXPECT_EQ(MenuBarLabel::icon(in, kNow), c.icon) << c.name;
  }
}

// maxUsed takes the highest use among the enabled kinds of a vendor, with Claude covering both
// claude and anthropicAPI. Antigravity counts only the windows whose titles contain Gemini, and
// all of its windows when none do. overallMax is the highest result over the vendors, and it is
// empty when no vendor has a window.
TEST(MenuBarLabelTest, MaxUsedLooksAtEnabledKindsAndPrimaryWindowsOnly) {
  struct Case {
    const char* name;
    Snapshots snapshots;
    std::vector<ProviderKind> disabled;
    std::optional<double> gpt, claude, antigravity, overall;
  };
  const Case cases[] = {
      {"no snapshots", {}, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"a snapshot without windows contributes nothing", {{codex, {}}}, {}, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt},
      {"the highest window of the vendor's kinds",
       {{claude, {{"5h", 20}, {"week", 61}}}, {api, {{"budget", 45.5}}}}, {}, std::nullopt, 61,
       std::nullopt, 61},
      {"a disabled kind is left out",
       {{claude, {{"week", 97}}}, {api, {{"budget", 30}, {"month", 45.5}}}}, {claude},
       std::nullopt, 45.5, std::nullopt, 45.5},
      {"antigravity takes its Gemini windows", {{agy, {{"Gemini Pro", 40}, {"Claude", 90}}}}, {},
       std::nullopt, std::nullopt, 40, 40},
      {"antigravity without Gemini takes all", {{agy, {{"Claude", 90}, {"GPT-OSS", 10}}}}, {},
       std::nullopt, std::nullopt, 90, 90},
      {"overall is the highest vendor", {{codex, {{"5h", 12}}}, {agy, {{"Gemini", 70}}}}, {}, 12,
       std::nullopt, 70, 70},
  };
  for (const Case& c : cases) {
    const auto snapshots = snapshotsOf(c.snapshots);
    // Only the disabled kinds are set here, so every other setting keeps its default.
    const SettingValues values = valuesOf({.disabled = c.disabled});
    const MenuBarLabel::Inputs in(snapshots, values);
    EXPECT_EQ(MenuBarLabel::maxUsed(in, Vendor::gpt), c.gpt) << c.name;
    EXPECT_EQ(MenuBarLabel::maxUsed(in, Vendor::claude), c.claude) << c.name;
    EXPECT_EQ(MenuBarLabel::maxUsed(in, Vendor::antigravity), c.antigravity) << c.name;
    EXPECT_EQ(MenuBarLabel::overallMax(in), c.overall) << c.name;
  }
}

// Worked through claudeMix with thresholds 20 and 10. opus is exhausted, week has 10% left and is
// critical, budget has 12% left and 5h has 15%, both warnings. So the alerts run opus, week,
// budget, 5h. The tray level follows the selected vendor in selectedVendor style; in the other
// cases it follows the overall level.
TEST(MenuBarLabelTest, AlertQueries) {
  using L = UsageAlertSeverity;
  struct Case {
    const char* name;
    Snapshots snapshots;
    Settings settings;
    Vendor vendor;
    // Alert ids have the form "rawKind::windowTitle", listed in the order activeAlerts returns
    // them.
    std::vector<std::string> order;  // the vendor's alerts
    L highest, overall, menuBar;
  };
  const Snapshots claudeMix = {{claude, {{"5h", 85}, {"week", 90}, {"opus", 100}}},
                               {api, {{"budget", 88}}}};
  const Case cases[] = {
      {"severity first, then the lowest remaining share, across the vendor's kinds", claudeMix,
       {MenuBarStyle::perVendor, Vendor::claude}, Vendor::claude,
       {"claude::opus", "claude::week", "anthropicAPI::budget", "claude::5h"}, L::exhausted,
       L::exhausted, L::exhausted},
      {"a vendor without alerts", claudeMix, {MenuBarStyle::perVendor, Vendor::claude},
       Vendor::gpt, {}, L::none, L::exhausted, L::exhausted},
      {"equal severity and share keep the kinds' order",
       {{claude, {{"week", 85}}}, {api, {{"budget", 85}}}}, {}, Vendor::claude,
       {"claude::week", "anthropicAPI::budget"}, L::warning, L::warning, L::none},
      {"the selected vendor's level marks the label",
       {{codex, {{"5h", 85}}}, {claude, {{"week", 100}}}},
       {MenuBarStyle::selectedVendor, Vendor::gpt}, Vendor::gpt, {"codex::5h"}, L::warning,
       L::exhausted, L::warning},
      {"alerts off: nothing anywhere", claudeMix,
       {MenuBarStyle::perVendor, Vendor::claude, false}, Vendor::claude, {}, L::none, L::none,
       L::none},
      {"a disabled kind has no alerts", claudeMix,
       {MenuBarStyle::maxOnly, Vendor::claude, true, 20, 10, {claude}}, Vendor::claude,
       {"anthropicAPI::budget"}, L::warning, L::warning, L::warning},
  };
  for (const Case& c : cases) {
    const auto snapshots = snapshotsOf(c.snapshots);
    const SettingValues values = valuesOf(c.settings);
    const MenuBarLabel::Inputs in(snapshots, values);
    std::vector<std::string> order;
    for (const auto& alert : MenuBarLabel::activeAlerts(in, c.vendor, kNow)) {
      order.push_back(alert.id());
    }
    EXPECT_EQ(order, c.order) << c.name;
    EXPECT_EQ(MenuBarLabel::highestAlertSeverity(in, c.vendor, kNow), c.highest) << c.name;
    EXPECT_EQ(MenuBarLabel::overallAlertSeverity(in, kNow), c.overall) << c.name;
    EXPECT_EQ(MenuBarLabel::menuBarAlertSeverity(in, kNow), c.menuBar) << c.name;
  }
  // activeAlerts also takes a single kind. A disabled kind gives nothing, anthropicAPI gives its
  // one budget alert, and codex gives nothing because it has no snapshot.
  const auto snapshots = snapshotsOf(claudeMix);
  const SettingValues values = valuesOf({.disabled = {claude}});
  const MenuBarLabel::Inputs in(snapshots, values);
  EXPECT_TRUE(MenuBarLabel::activeAlerts(in, claude, kNow).empty());
  EXPECT_EQ(MenuBarLabel::activeAlerts(in, api, kNow).size(), 1u);
  EXPECT_TRUE(MenuBarLabel::activeAlerts(in, codex, kNow).empty());  // no snapshot
}

}  // namespace
}  // namespace meterly
