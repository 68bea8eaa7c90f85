/*
 * Checks that a quota row's pill, capsule bar, footer, alert icon and countdown follow the
 * window's used share, alert severity and reset time, under a dark theme, a fixed clock and the
 * UTC time zone.
 */
#include <gtest/gtest.h>

#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "app/views/QuotaRow.h"
#include "app/views/kit/CapsuleBar.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/SymbolIcon.h"
#include "support/ScopedTimeZone.h"

namespace meterly::test {
namespace {

Theme darkTheme() {
  Theme theme;
  theme.isDark = true;
  return theme;
}

TEST(QuotaRowTest, PillBarAndFooterFollowTheUsedShare) {
  struct Case {
    double used;
    const char* pill;
    double barShare;  // what the bar shows, 0...100
    const char* footer;
  };
  // Remaining is 100 minus used. The pill rounds it, for example 57.6 used gives 42.4 left and
  // "42%", while the bar keeps 42.4 exactly and the footer shows 58. At 99.5 used, 0.5 left rounds
  // to 0 and the pill switches to its used-up form. The bar stays within 0 to 100, but the footer
  // shows used as given, rounded: 120 and -5.
  const Case cases[] = {
      {0, "剩 100%", 100, "已用 0%"},       {57.6, "剩 42%", 42.4, "已用 58%"},
      {99.4, "剩 1%", 0.6, "已用 99%"},     {99.5, "已用完 0%", 0.5, "已用 100%"},
      {100, "已用完 0%", 0, "已用 100%"},   {120, "已用完 0%", 0, "已用 120%"},
      {-4.5, "剩 100%", 100, "已用 -5%"},
  };
  const Theme theme = darkTheme();
  for (const Case& c : cases) {
    QuotaRow row(window("每周", c.used), UsageAlertSeverity::none, theme);
    EXPECT_EQ(textOf(&row, "pill"), QString::fromUtf8(c.pill)) << c.used;
    EXPECT_EQ(textOf(&row, "footer"), QString::fromUtf8(c.footer)) << c.used;
    EXPECT_NEAR(find<CapsuleBar>(&row, "bar")->percent(), c.barShare, 1e-9) << c.used;
  }
  // Whatever is left shows at least a 4-pt stub; nothing left shows nothing.
  EXPECT_DOUBLE_EQ(CapsuleBar::fillWidth(260, 0.5), 4);
  EXPECT_DOUBLE_EQ(CapsuleBar::fillWidth(260, 0), 0);
  EXPECT_DOUBLE_EQ(CapsuleBar::fillWidth(260, 100), 260);
}

TEST(QuotaRowTest, AnAlertOverridesTheRemainingColour) {
  const Theme theme = darkTheme();
  struct Case {
    UsageAlertSeverity severity;
    double used;
    QColor color;
    const char* icon;  // empty: none
  };
  // With no alert, the colour follows the used share, so 85 is a warning. Any alert overrides it
  // with its own colour and icon.
  const Case cases[] = {
      {UsageAlertSeverity::none, 20, theme.safe(), ""},
      {UsageAlertSeverity::none, 85, theme.warning(), ""},
      {UsageAlertSeverity::warning, 20, theme.warning(), "exclamationmark.triangle.fill"},
      {UsageAlertSeverity::critical, 20, theme.danger(), "bell.badge.fill"},
      {UsageAlertSeverity::exhausted, 20, theme.danger(), "bell.badge.fill"},
  };
  for (const Case& c : cases) {
    QuotaRow row(window("5 小时窗口", c.used), c.severity, theme);
    const auto* pill = find<PillLabel>(&row, "pill");
    EXPECT_EQ(pill->color(), c.color);
    EXPECT_EQ(find<CapsuleBar>(&row, "bar")->fillColor(), c.color);
    const auto* icon = find<SymbolIcon>(&row, "alertIcon");
    if (*c.icon == '\0') {
      EXPECT_EQ(icon, nullptr);
    } else {
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(icon->name(), QString::fromLatin1(c.icon));
      EXPECT_EQ(icon->color(), c.color);
    }
  }
}

TEST(QuotaRowTest, NoteAndCountdown) {
  ScopedTimeZone zone("UTC0");
  PanelTime time("2025-03-14T12:00:00Z");
  const Theme theme = darkTheme();

  QuotaRow noted(window("每周 · Opus", 30, std::nullopt, "仅 Opus 模型"), UsageAlertSeverity::none,
                 theme);
  EXPECT_EQ(textOf(&noted, "footer"), QStringLiteral("仅 Opus 模型"));
  EXPECT_EQ(find(&noted, "countdown"), nullptr);

  // The reset is 2 h 90 s after 12:00, at 14:01:30. Whole minutes are shown, giving 2 h 1 min with
  // the clock time 14:01. After 61 s more it shows 2 h 0 min, and once past the reset it shows the
  // soon form.
  QuotaRow row(window("5 小时窗口", 30, time.clock.in(2 * kHour + 90)), UsageAlertSeverity::none,
               theme);
  EXPECT_EQ(row.countdownText(), QStringLiteral("2小时1分后重置 · 14:01"));
  // The row's own 30-s clock redraws the countdown.
  time.clock.advance(61);
  // tickAll fires the row's Ticker, standing in for its 30-s clock so the countdown is redrawn.
  tickAll(&row);
  EXPECT_EQ(row.countdownText(), QStringLiteral("2小时0分后重置 · 14:01"));
  time.clock.advance(3 * kHour);
  tickAll(&row);
  EXPECT_EQ(row.countdownText(), QStringLiteral("即将重置"));
}

}  // namespace
}  // namespace meterly::test
