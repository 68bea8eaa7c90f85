#include <gtest/gtest.h>

#include <cmath>

#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "app/views/AccountDetailsCard.h"
#include "app/views/CoreUsageCard.h"
#include "app/views/QuotaRow.h"
#include "app/views/kit/PillLabel.h"
#include "support/ScopedTimeZone.h"

namespace meterly::test {
namespace {

constexpr double kYear = 365.25 * kDay;

Theme theme() {
  Theme t;
  t.isDark = true;
  return t;
}

// The panel's labels show a value no one could mean as they show a missing one; the pill, the bar
// and the colours clamp as before.
TEST(UnknownValuesTest, LabelsShowValuesNoOneCouldMeanAsMissing) {
  ScopedTimeZone zone("UTC0");
  PanelTime time("2025-03-14T12:00:00Z");
  const Date now = time.now();
  const Theme t = theme();

  struct Case {
    const char* name;
    double used;
    std::optional<Date> resetsAt;
    const char* footer;
    bool countdown;
  };
  const Case cases[] = {
      {"ordinary", 57.6, now + 2 * kHour, "已用 58%", true},
      {"overrun", 120, now + 4 * kYear, "已用 120%", true},
      {"percentage 1e308", 1e308, std::nullopt, "已用 —", false},
      {"beyond 1000", 1000.5, std::nullopt, "已用 —", false},
      {"budget of 1e-300", 12.5 / 1e-300 * 100, std::nullopt, "已用 —", false},
      {"not a number", std::nan(""), std::nullopt, "已用 —", false},
      {"reset 1e308 s away", 10, now + 1e308, "已用 10%", false},
      {"reset six years away", 10, now + 6 * kYear, "已用 10%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuotaRow row(window("每周", c.used, c.resetsAt), UsageAlertSeverity::none, t);
    EXPECT_EQ(textOf(&row, "footer"), QString::fromUtf8(c.footer));
    EXPECT_EQ(find(&row, "countdown") != nullptr, c.countdown);
    EXPECT_EQ(row.countdownText().isEmpty(), !c.countdown);
    if (c.used > 100) {
      EXPECT_EQ(textOf(&row, "pill"), QStringLiteral("已用完 0%"));
    }
  }

  // The soonest reset and the low-quota banner leave such a time out.
  ProviderSnapshot far;
  far.windows = {window("每周", 10, now + 1e308)};
  EXPECT_EQ(CoreUsageCard::rightTile(far, ProviderKind::codex, now, t).content,
            (KpiTileContent{"今日 Token", "—", t.textMuted(), "点击查看历史统计"}));
  ActiveWindowAlert low;
  low.windowTitle = ShownText::literal("每周");
  low.severity = UsageAlertSeverity::warning;
  low.remainingPercent = 15;
  low.thresholdPercent = 20;
  low.resetsAt = now + 1e308;
  EXPECT_EQ(CoreUsageCard::lowQuotaDetails(low, 0, now, t).subtitle,
            QStringLiteral("\u2068每周\u2069 低于预警线（20%）"));

  // An expiry no one could mean: unknown, neither expired nor urgent, nothing to renew.
  for (const Date date : {now + 1e308, now - 1e308, now - 6 * kYear, Date(std::nan(""))}) {
    SCOPED_TRACE(date.seconds);
    ExpiryRow row(expiry("会员到期", date, ExpiryKind::membership), t, "https://shop.example/");
    EXPECT_EQ(textOf(&row, "date"), QStringLiteral("—"));
    EXPECT_EQ(textOf(&row, "remaining"), QStringLiteral("—"));
    EXPECT_EQ(row.currentColor(), t.info());
    EXPECT_FALSE(row.showsRenewButton());
  }
}

// A share the panel works out itself (a month's cost against its budget) shows at any size in
// the footer; one made from an amount no one could mean, or not finite, shows as unknown. The pill
// and the bar clamp it as any other.
TEST(UnknownValuesTest, AShareWorkedOutHereShowsAtAnySize) {
  const Theme t = theme();
  struct Case {
    const char* name;
    PercentBasis basis;
    double used;
    const char* footer;
    const char* pill;
  };
  const Case cases[] = {
      {"a budget spent 23 times over", PercentBasis::workedOut, 2335.1, "已用 2335%", "已用完 0%"},
      {"a budget spent a million times over", PercentBasis::workedOut, 1e8, "已用 100000000%",
       "已用完 0%"},
      {"a refund", PercentBasis::workedOut, -0.01, "已用 0%", "剩 100%"},
      {"the same figure claimed by an answer", PercentBasis::claimed, 2335.1, "已用 —", "已用完 0%"},
      {"a cost beyond any account", PercentBasis::absurdAmount, 40, "已用 —", "剩 60%"},
      {"an infinite share", PercentBasis::workedOut, HUGE_VAL, "已用 —", "已用完 0%"},
      {"not a number", PercentBasis::workedOut, std::nan(""), "已用 —", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuotaWindow w = window("本月预算", c.used);
    w.percentBasis = c.basis;
    QuotaRow row(w, UsageAlertSeverity::none, t);
    EXPECT_EQ(textOf(&row, "footer"), QString::fromUtf8(c.footer));
    if (c.pill != nullptr) {
      EXPECT_EQ(textOf(&row, "pill"), QString::fromUtf8(c.pill));
    }
  }
}

}  // namespace
}  // namespace meterly::test
