/*
 * Checks the colours Theme gives out: the fixed palette of each appearance, the colour of a
 * remaining percentage (chosen from the alert lines when alerts are on and from fixed lines when
 * they are off), the alert, vendor and model colours, and the focus ring's contrast against the
 * fills it meets. Every test builds plain Theme values through themeWith and reads colours through
 * Theme's const member functions, so no widget or application state takes part.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "app/Theme.h"
#include "core/model/VendorTable.h"

namespace meterly {
namespace {

// Sets only the appearance and the alert settings; every other field keeps Theme's defaults. The
// default lines, 20 and 10, are the warning and critical percentages the alert cases below rely
// on.
Theme themeWith(bool dark, bool alerts, int warning = 20, int critical = 10) {
  Theme theme;
  theme.isDark = dark;
  theme.alertConfig.enabled = alerts;
  theme.alertConfig.warningThresholdPercent = warning;
  theme.alertConfig.criticalThresholdPercent = critical;
  return theme;
}

TEST(ThemeTest, PaletteFollowsTheAppearance) {
  const Theme dark = themeWith(true, true);
  const Theme light = themeWith(false, true);
  struct Case {
    const char* role;
    // A pointer to a const member function, so one row checks a colour role in both appearances by
    // calling it on each theme.
    QColor (Theme::*color)() const;
    QColor dark;
    QColor light;
  };
  const Case cases[] = {
      {"panelBg", &Theme::panelBg, {20, 23, 28}, {243, 245, 248}},
      {"subtleBg", &Theme::subtleBg, {38, 43, 53}, {241, 244, 249}},
      {"segmentTrackBg", &Theme::segmentTrackBg, {13, 15, 19}, {226, 231, 240}},
      {"textPrimary", &Theme::textPrimary, {244, 246, 250}, {17, 24, 39}},
      {"textSecondary", &Theme::textSecondary, {184, 194, 212}, {55, 65, 81}},
      {"textMuted", &Theme::textMuted, {143, 155, 176}, {91, 100, 116}},
      {"trackBg", &Theme::trackBg, {50, 57, 71}, {221, 227, 236}},
      {"safe", &Theme::safe, {52, 211, 153}, {5, 150, 105}},
      {"warning", &Theme::warning, {251, 191, 36}, {180, 83, 9}},
      {"info", &Theme::info, {96, 165, 250}, {29, 78, 216}},
      {"warningBtnBg", &Theme::warningBtnBg, {245, 158, 11}, {180, 83, 9}},
      {"danger", &Theme::danger, {248, 113, 113}, {220, 38, 38}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((dark.*c.color)(), c.dark) << c.role;
    EXPECT_EQ((light.*c.color)(), c.light) << c.role;
    // Palette colours are fully opaque; the dark theme is checked for both looks here.
    EXPECT_EQ((dark.*c.color)().alpha(), 255) << c.role;
  }
}

TEST(ThemeTest, RemainingColorFollowsTheAlertLinesOrTheFixedLines) {
  const Theme on = themeWith(true, true, 20, 10);
  const Theme off = themeWith(true, false);
  struct Case {
    const Theme* theme;
    double remaining;
    QColor expected;
  };
  // Both lines are inclusive. With alerts on at 20 and 10, a remaining 10 or 0 is danger, 10.5 and
  // 20 are warning, and 20.5 is safe. With alerts off, the fixed lines these cases pin are 40 and
  // 15: 40 is still warning, 40.01 is safe, 15 is danger and 15.01 is warning.
  const Case cases[] = {
      {&on, 10, on.danger()},   {&on, 10.5, on.warning()}, {&on, 20, on.warning()},
      {&on, 20.5, on.safe()},   {&on, 0, on.danger()},     {&off, 40, off.warning()},
      {&off, 40.01, off.safe()}, {&off, 15, off.danger()},  {&off, 15.01, off.warning()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.theme->remainingColor(c.remaining), c.expected)
        << "remaining " << c.remaining << " alerts " << c.theme->alertConfig.enabled;
  }
}

TEST(ThemeTest, RemainingColorUsesTheNormalizedLines) {
  // A stored critical line not below the warning line becomes warning - 5.
  const Theme theme = themeWith(false, true, 30, 30);
  // Stored lines of 30 and 30 become warning 30 and critical 25. A remaining 26 falls between them
  // and is warning, 25 sits on the critical line and is danger, and 30.5 lies above the warning
  // line and is safe.
  EXPECT_EQ(theme.remainingColor(26), theme.warning());
  EXPECT_EQ(theme.remainingColor(25), theme.danger());
  EXPECT_EQ(theme.remainingColor(30.5), theme.safe());
}

TEST(ThemeTest, AlertVendorAndModelColors) {
  const Theme dark = themeWith(true, true);
  const Theme light = themeWith(false, true);
  EXPECT_EQ(dark.alertColor(UsageAlertSeverity::none), dark.safe());
  EXPECT_EQ(dark.alertColor(UsageAlertSeverity::warning), dark.warning());
  EXPECT_EQ(dark.alertColor(UsageAlertSeverity::critical), dark.danger());
  // Exhausted shares the critical colour; the four severities map onto three colours.
  EXPECT_EQ(dark.alertColor(UsageAlertSeverity::exhausted), dark.danger());

  EXPECT_EQ(dark.vendorAccent(Vendor::gpt), QColor(52, 211, 153));
  EXPECT_EQ(light.vendorAccent(Vendor::claude), QColor(194, 89, 46));
  EXPECT_EQ(dark.vendorAccent(Vendor::antigravity), QColor(129, 140, 248));

  // Index 0 and a negative index both fall back to the vendor's accent. Positive indices take
  // other colours, and 5 and 6 give different ones in the light look.
  EXPECT_EQ(dark.modelColor(0, Vendor::claude), dark.vendorAccent(Vendor::claude));
  EXPECT_EQ(dark.modelColor(-3, Vendor::claude), dark.vendorAccent(Vendor::claude));
  EXPECT_EQ(dark.modelColor(1, Vendor::gpt), QColor(96, 165, 250));
  EXPECT_EQ(light.modelColor(5, Vendor::gpt), QColor(8, 145, 178));
  EXPECT_EQ(light.modelColor(6, Vendor::gpt), QColor(37, 99, 235));
}

TEST(ThemeTest, VendorAccentsAreTheTableRowsOpaque) {
  for (Vendor vendor : allCases<Vendor>()) {
    const AccentPair& accent = vendorInfo(vendor).accent;
    for (const bool isDark : {true, false}) {
      const Rgb rgb = isDark ? accent.dark : accent.light;
      // Rgb packs the channels as 0xRRGGBB: shifting by 16 and 8 and masking with 0xFF yields red,
      // green and blue.
      const QColor expected((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
      const QColor shown = themeWith(isDark, true).vendorAccent(vendor);
      EXPECT_EQ(shown, expected) << rawValue(vendor) << (isDark ? " dark" : " light");
      EXPECT_EQ(shown.alpha(), 255);
    }
  }
}

// The focus ring stands out by at least 3:1 from every fill it is drawn on or beside, in both
// looks: the surfaces the controls stand on, a quiet button's fill over them, the tinted fill of
// the page's header button, and the filled blue and red buttons (the ring stands 2 px off them).
TEST(ThemeTest, TheFocusRingStandsOutFromEveryFill) {
  for (const bool dark : {false, true}) {
    const Theme theme = themeWith(dark, true);
    struct Fill {
      const char* name;
      QColor color;
    };
    // Translucent fills are composited with test::over onto the surface beneath before measuring,
    // since a contrast ratio compares the colours as they finally appear.
    const Fill fills[] = {
        {"panelBg", theme.panelBg()},
        {"cardBg", theme.cardBg()},
        {"subtleBg", theme.subtleBg()},
        {"segmentTrackBg", theme.segmentTrackBg()},
        {"selectedSegmentBg", theme.selectedSegmentBg()},
        {"trackBg", theme.trackBg()},
        {"quietFill on panelBg", test::over(theme.quietFill(), theme.panelBg())},
        {"quietFill on cardBg", test::over(theme.quietFill(), theme.cardBg())},
        {"hovered quiet fill on cardBg", test::over(theme.translucent(0.14, 0.10), theme.cardBg())},
        {"page button on panelBg", test::over(withOpacity(theme.info(), 0.16), theme.panelBg())},
        {"ctaBlue", theme.ctaBlue()},
        {"ctaRed", theme.ctaRed()},
    };
    for (const Fill& fill : fills) {
      // Each fill must reach 3:1 in both looks. The message names the look, the fill and its hex
      // colour, so a failing pair can be found.
      EXPECT_GE(test::contrastRatio(theme.focusRing(), fill.color), 3.0)
          << (dark ? "dark " : "light ") << fill.name << " " << fill.color.name().toStdString();
    }
  }
}

}  // namespace
}  // namespace meterly
