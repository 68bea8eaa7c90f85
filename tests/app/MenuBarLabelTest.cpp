/*
 * Checks what the store shows in the menu bar: the text, the icon, the highest use and the alert
 * order. These come from the style, the selected vendor, the alert switch, the thresholds, the
 * canned windows and the disabled kinds. Each case goes through arrange, which writes the
 * settings, builds a fresh store and fetches every kind. Only after that does it disable kinds, so
 * the tests also cover stale snapshots of disabled kinds.
 */
#include "app/StoreFixture.h"
#include "support/MenuBarSymbols.h"

namespace meterly::test {
namespace {

using Windows = std::vector<std::pair<std::string, double>>;

// One row of the table. Each snapshot is given as a list of (window name, used percent) pairs.
// Thresholds are remaining shares: with warning 30, codex at 72.4 used leaves 27.6 and raises an
// alert, while the default 20 does not.
struct LabelCase {
  const char* name;
  MenuBarStyle style;
  std::map<ProviderKind, Windows> snapshots;
  // A trailing "!" marks an alert; "已用完" (used up) appears once less than half a percent remains:
  // 99.6 used is used up, 99.4 shows 剩1%.
  std::string text;
  // Gauges follow the highest use: no data gauge0, below 60 gauge33, below 85 gauge67, from 85
  // gauge100. An active alert swaps in triangle for a warning, or triangleFill for critical or
  // used up.
  std::string icon;
  Vendor selected = Vendor::gpt;
  bool alerts = true;
  int warning = 20;
  int critical = 10;
  std::set<ProviderKind> disabled = {};
};

const ProviderKind codex = ProviderKind::codex;
const ProviderKind claude = ProviderKind::claude;
const ProviderKind api = ProviderKind::anthropicAPI;
const ProviderKind agy = ProviderKind::antigravity;

// Used to disable every kind at once.
std::set<ProviderKind> everyKind() {
  return {allCases<ProviderKind>().begin(), allCases<ProviderKind>().end()};
}

// Rows run in order on one fixture. In perVendor the letters come in G, C, A order whatever the
// map order, and use is clamped to 0–100: codex at 130 shows G0, and the API budget at -10 shows
// C100. Antigravity counts only its Gemini windows when it has any; otherwise it counts every
// window, so a 90 leaves 10, which is at the critical threshold.
const LabelCase labelCases[] = {
    {"maxOnly rounds the remaining share", MenuBarStyle::maxOnly,
     {{codex, {{"5h", 72.4}}}, {claude, {{"week", 10}}}}, "剩28%", gauge67},
    {"maxOnly marks an alert of any vendor", MenuBarStyle::maxOnly,
     {{codex, {{"5h", 72.4}}}, {claude, {{"week", 10}}}}, "剩28%!", triangle, Vendor::claude,
     true, 30, 10},
    {"maxOnly used up", MenuBarStyle::maxOnly, {{codex, {{"5h", 99.6}}}}, "已用完", gauge100,
     Vendor::gpt, false},
    {"maxOnly used up carries no mark", MenuBarStyle::maxOnly, {{codex, {{"5h", 100}}}},
     "已用完", triangleFill},
    {"maxOnly just above half a percent", MenuBarStyle::maxOnly, {{codex, {{"5h", 99.4}}}},
     "剩1%", gauge100, Vendor::gpt, false},
    {"maxOnly negative use counts as nothing used", MenuBarStyle::maxOnly,
     {{codex, {{"5h", -5}}}}, "剩100%", gauge33},
    {"maxOnly without data", MenuBarStyle::maxOnly, {}, "", gauge0},
    {"perVendor one figure per vendor with its own mark", MenuBarStyle::perVendor,
     {{codex, {{"5h", 30}}}, {claude, {{"week", 80}}}}, "G70 C20!", triangleFill, Vendor::gpt,
     true, 30, 20},
    {"perVendor has no used-up wording", MenuBarStyle::perVendor, {{codex, {{"5h", 100}}}}, "G0",
     gauge100, Vendor::gpt, false},
    {"perVendor clamps and orders the vendors", MenuBarStyle::perVendor,
     {{agy, {{"Gemini Pro", 10}}}, {codex, {{"5h", 130}}}, {api, {{"budget", -10}}}},
     "G0 C100 A90", gauge100, Vendor::gpt, false},
    {"perVendor without data", MenuBarStyle::perVendor, {}, "", gauge0},
    {"selectedVendor before its first snapshot", MenuBarStyle::selectedVendor,
     {{claude, {{"week", 50}}}}, "GPT", gauge0},
    {"selectedVendor Claude before its first snapshot", MenuBarStyle::selectedVendor, {},
     "Claude", gauge0, Vendor::claude},
    {"selectedVendor AGY before its first snapshot", MenuBarStyle::selectedVendor, {}, "AGY",
     gauge0, Vendor::antigravity},
    {"selectedVendor at 60 percent", MenuBarStyle::selectedVendor, {{codex, {{"5h", 60}}}},
     "GPT 剩40%", gauge67},
    {"selectedVendor in warning", MenuBarStyle::selectedVendor,
     {{codex, {{"5h", 20}, {"week", 85}}}}, "GPT 剩15%!", triangle},
    {"selectedVendor ignores the other vendors' alerts", MenuBarStyle::selectedVendor,
     {{codex, {{"5h", 20}}}, {claude, {{"week", 95}}}}, "GPT 剩80%", gauge33},
    {"selectedVendor used up", MenuBarStyle::selectedVendor, {{claude, {{"week", 99.5}}}},
     "Claude 已用完", triangleFill, Vendor::claude},
    {"selectedVendor falls back to the first enabled vendor", MenuBarStyle::selectedVendor,
     {{claude, {{"week", 40}}}}, "Claude 剩60%", gauge33, Vendor::gpt, true, 20, 10, {codex}},
    {"selectedVendor with every kind disabled", MenuBarStyle::selectedVendor,
     {{claude, {{"week", 40}}}}, "", gauge0, Vendor::gpt, true, 20, 10, everyKind()},
    {"iconOnly has no text", MenuBarStyle::iconOnly, {{codex, {{"5h", 90}}}}, "", triangleFill},
    {"alerts off: no mark and no triangle", MenuBarStyle::selectedVendor,
     {{codex, {{"5h", 95}}}}, "GPT 剩5%", gauge100, Vendor::gpt, false},
    {"alerts off everywhere", MenuBarStyle::perVendor,
     {{codex, {{"5h", 95}}}, {claude, {{"week", 100}}}}, "G5 C0", gauge100, Vendor::gpt, false},
    {"gauge below 60", MenuBarStyle::iconOnly, {{codex, {{"5h", 59.9}}}}, "", gauge33},
    {"gauge below 85", MenuBarStyle::iconOnly, {{codex, {{"5h", 84.9}}}}, "", gauge67,
     Vendor::gpt, false},
    {"gauge from 85", MenuBarStyle::iconOnly, {{codex, {{"5h", 85}}}}, "", gauge100, Vendor::gpt,
     false},
    {"antigravity counts its Gemini windows", MenuBarStyle::selectedVendor,
     {{agy, {{"gemini 3 Pro", 40}, {"Claude Sonnet", 90}}}}, "AGY 剩60%", gauge33,
     Vendor::antigravity},
    {"antigravity without Gemini counts every window", MenuBarStyle::selectedVendor,
     {{agy, {{"Claude Sonnet", 90}, {"GPT-OSS", 10}}}}, "AGY 剩10%!", triangleFill,
     Vendor::antigravity},
    {"a disabled kind's stale snapshot does not count", MenuBarStyle::selectedVendor,
     {{claude, {{"week", 97}}}, {api, {{"budget", 30}}}}, "Claude 剩70%", gauge33,
     Vendor::claude, true, 20, 10, {claude}},
};

class MenuBarLabelTest : public StoreFixture {
 protected:
  void arrange(const LabelCase& c) {
    settings->set<Setting::menuBarStyle>(c.style);
    settings->set<Setting::selectedVendor>(c.selected);
    settings->set<Setting::usageAlertsEnabled>(c.alerts);
    settings->set<Setting::warningThresholdPercent>(c.warning);
    settings->set<Setting::criticalThresholdPercent>(c.critical);
    // The fixture is reused by every row, so the previous row's snapshots must go before this
    // row's are set.
    cannedSnapshots.clear();
    for (const auto& [kind, windows] : c.snapshots) {
      cannedSnapshots[kind] = snapshotWith(kind, windows);
    }
    // Fetch everything, then disable: the disabled kinds keep their stale snapshots.
    settings->set<Setting::disabled>({});
    makeStore();
    store->refresh();
    runAll();
    std::set<std::string> disabled;
    for (ProviderKind kind : c.disabled) disabled.insert(rawString(kind));
    settings->set<Setting::disabled>(disabled);
  }
};

TEST_F(MenuBarLabelTest, TextAndIconFollowTheStyleTheDataAndTheAlerts) {
  for (const LabelCase& c : labelCases) {
    arrange(c);
    EXPECT_EQ(store->menuBarText(), c.text) << c.name;
    EXPECT_EQ(store->menuBarIcon(), c.icon) << c.name;
  }
}

// Claude is disabled, so the claude vendor's highest use comes from the API's 45.5, not Claude's
// stale 97. Codex's empty window list gives gpt no value at all.
TEST_F(MenuBarLabelTest, MaxUsedLooksAtEnabledKindsOnly) {
  arrange({"", MenuBarStyle::selectedVendor,
           {{claude, {{"week", 97}}}, {api, {{"budget", 30}, {"month", 45.5}}}, {codex, {}}},
           "", "", Vendor::claude, true, 20, 10, {claude}});
  EXPECT_EQ(store->maxUsed(Vendor::claude), 45.5);
  EXPECT_EQ(store->maxUsed(Vendor::gpt), std::nullopt);  // a snapshot without windows
  EXPECT_EQ(store->overallMax(), 45.5);
  EXPECT_TRUE(store->activeAlerts(claude, clock.now).empty());
}

// Exhausted opus comes first, then week with 10 left (critical). The budget with 12 left comes
// before 5h with 15 left because, within the same severity, the smaller remaining share goes
// first.
TEST_F(MenuBarLabelTest, AVendorsAlertsSortBySeverityThenRemainingShare) {
  arrange({"", MenuBarStyle::perVendor,
           {{claude, {{"5h", 85}, {"week", 90}, {"opus", 100}}}, {api, {{"budget", 88}}}}, "",
           "", Vendor::claude});
  const auto alerts = store->activeAlerts(Vendor::claude, clock.now);
  std::vector<std::string> order;
  for (const auto& alert : alerts) order.push_back(alert.id());
  EXPECT_EQ(order, (std::vector<std::string>{"claude::opus", "claude::week",
                                             "anthropicAPI::budget", "claude::5h"}));
  EXPECT_EQ(store->highestAlertSeverity(Vendor::claude, clock.now), UsageAlertSeverity::exhausted);
  EXPECT_EQ(store->highestAlertSeverity(Vendor::gpt, clock.now), UsageAlertSeverity::none);
  EXPECT_EQ(store->overallAlertSeverity(), UsageAlertSeverity::exhausted);

  // With alerts off, both the menu-bar severity and a vendor's alert list come back empty.
  settings->set<Setting::usageAlertsEnabled>(false);
  EXPECT_EQ(store->menuBarAlertSeverity(), UsageAlertSeverity::none);
  EXPECT_TRUE(store->activeAlerts(Vendor::claude, clock.now).empty());
}

}  // namespace
}  // namespace meterly::test
