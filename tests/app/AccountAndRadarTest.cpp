#include <gtest/gtest.h>

#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "app/views/AccountDetailsCard.h"
#include "app/views/OfficialRadarCard.h"
#include "app/views/PanelFooter.h"
#include "app/views/kit/CapsuleBar.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/SymbolIcon.h"
#include "providers/radar/RadarProvider.h"
#include "support/EndpointsOverride.h"
#include "support/LoopbackServer.h"
#include "support/ScopedTimeZone.h"
#include "support/ShownList.h"

namespace meterly::test {
namespace {

Theme theme(bool dark = true) {
  Theme t;
  t.isDark = dark;
  return t;
}

TEST(AccountCardTest, ExpiryColourSymbolAndRenewButton) {
  ScopedTimeZone zone("CST-8");
  PanelTime time("2025-03-14T04:00:00Z");
  const Date now = time.now();
  const Theme t = theme();
  struct Case {
    ExpiryKind kind;
    double offset;
    QColor color;
    const char* symbol;
    bool renew;
  };
  const Case cases[] = {
      {ExpiryKind::membership, 8 * kDay, t.info(), "calendar.badge.clock", false},
      {ExpiryKind::membership, 3 * kDay, t.warning(), "calendar.badge.clock", false},
      {ExpiryKind::membership, -kMinute, t.danger(), "calendar.badge.clock", true},
      {ExpiryKind::billingReset, -kDay, t.danger(), "calendar.badge.clock", false},
      {ExpiryKind::token, 30 * kMinute, t.warning(), "key.fill", false},
      {ExpiryKind::token, 2 * kHour, t.info(), "key.fill", false},
      {ExpiryKind::token, -kHour, t.danger(), "key.fill", false},
  };
  for (const Case& c : cases) {
    ExpiryRow row(expiry("到期", now + c.offset, c.kind), t, "https://shop.example/");
    EXPECT_EQ(row.currentColor(), c.color) << c.offset;
    EXPECT_EQ(find<SymbolIcon>(&row, "icon")->name(), QString::fromLatin1(c.symbol));
    EXPECT_EQ(find<PillLabel>(&row, "remaining")->color(), c.color);
    EXPECT_EQ(row.showsRenewButton(), c.renew) << c.offset;
  }
  ExpiryRow expired(expiry("会员到期", now - kDay, ExpiryKind::membership), t,
                    "https://shop.example/");
  EXPECT_EQ(textOf(&expired, "remaining"), QStringLiteral("已过期"));
  EXPECT_EQ(find(&expired, "renew")->toolTip(), QStringLiteral("https://shop.example/"));
}

TEST(AccountCardTest, AMembershipThatExpiresWhileOpenGainsItsRenewButton) {
  PanelTime time("2025-03-14T04:00:00Z");
  ExpiryRow row(expiry("会员到期", time.clock.in(30), ExpiryKind::membership), theme(),
                "https://shop.example/");
  EXPECT_FALSE(row.showsRenewButton());
  time.clock.advance(60);
  tickAll(&row);
  EXPECT_TRUE(row.showsRenewButton());
  EXPECT_EQ(row.currentColor(), theme().danger());
}

TEST(AccountCardTest, ListsEachSnapshotAndRenewsWithItsOwnPlan) {
  PanelTime time("2025-03-14T04:00:00Z");
  const Date now = time.now();
  LinkSpy spy;

  ProviderSnapshot claude = fullClaude(now);
  claude.planType = ShownText::literal("max");
  claude.expiries = {expiry("会员到期", now - kDay, ExpiryKind::membership)};
  ProviderSnapshot api = fullAnthropicAPI(now);
  api.planType = ShownText::literal("api");
  ProviderSnapshot empty;
  empty.kind = ProviderKind::codex;
  AccountDetailsCard card(Vendor::claude, {claude, empty, api}, theme(), "https://shop.example/");

  const QList<QWidget*> headlines = findShown<QWidget>(&card, QStringLiteral("headline"));
  ASSERT_EQ(headlines.size(), 2);
  EXPECT_TRUE(showsText(headlines[0], QStringLiteral("当前账号")));
  EXPECT_EQ(textOf(headlines[0], "headlineText"), QStringLiteral("套餐：Max 5x · claude@example.com"));
  EXPECT_TRUE(showsText(headlines[1], QStringLiteral("API 周期")));
  EXPECT_EQ(findShown<ExpiryRow>(&card).size(), 2);

  auto* renew = find<HoverButton>(&card, "renew");
  ASSERT_NE(renew, nullptr);
  renew->click();
  ASSERT_EQ(spy.reporter.ctas.size(), 1u);
  EXPECT_EQ(spy.reporter.ctas[0].action, AnalyticsAction::expiryRenew);
  EXPECT_EQ(spy.reporter.ctas[0].vendor, Vendor::claude);
  EXPECT_EQ(spy.reporter.ctas[0].planType, std::optional<std::string>("max"));
  EXPECT_EQ(spy.opener.opened.at(0),
            "https://shop.example/?utm_source=meterly&utm_medium=linux_app&utm_campaign=renew"
            "&utm_content=expiry_renew_claude");

  // Notes: label, value and the wrapping detail.
  AccountDetailsCard notes(Vendor::antigravity, {fullAntigravity(now)}, theme(), "");
  QWidget* note = find(&notes, "note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(shownTexts(note), (std::vector<QString>{"AI 点数", "2,480", "每月 1 日补充；超出部分按量计费"}));
}

OfficialRadarSnapshot radar(RadarLevel level, std::string verdict = "判断") {
  OfficialRadarSnapshot r;
  r.level = level;
  r.verdict = ShownText::clean(std::move(verdict));
  return r;
}

TEST(RadarCardTest, Colours) {
  const Theme t = theme(false);
  EXPECT_EQ(OfficialRadarCard::levelColor(RadarLevel::active, t), t.safe());
  EXPECT_EQ(OfficialRadarCard::levelColor(RadarLevel::high, t), t.warning());
  EXPECT_EQ(OfficialRadarCard::levelColor(RadarLevel::medium, t), t.info());
  EXPECT_EQ(OfficialRadarCard::levelColor(RadarLevel::low, t), t.safe());
  EXPECT_EQ(OfficialRadarCard::levelColor(RadarLevel::info, t), t.textMuted());

  const std::pair<double, QColor> chances[] = {{70, t.warning()}, {69.6, t.info()},
                                               {40, t.info()},    {39.9, t.safe()},
                                               {-5, t.safe()},    {150, t.warning()}};
  for (const auto& [p, color] : chances) EXPECT_EQ(OfficialRadarCard::probabilityColor(p, t), color) << p;

  const auto status = [](std::string indicator, std::vector<std::string> degraded) {
    OfficialServiceStatus s;
    s.indicator = ShownText::clean(std::move(indicator));
    s.degradedComponents = test::shownList(degraded);
    return s;
  };
  EXPECT_EQ(OfficialRadarCard::statusDotColor(status("none", {}), t), t.safe());
  EXPECT_EQ(OfficialRadarCard::statusDotColor(status("none", {"API"}), t), t.danger());
  EXPECT_EQ(OfficialRadarCard::statusDotColor(status("minor", {}), t), t.warning());
  EXPECT_EQ(OfficialRadarCard::statusDotColor(status("major", {}), t), t.danger());
  EXPECT_EQ(OfficialRadarCard::statusDotColor(status("critical", {}), t), t.danger());
}

TEST(RadarCardTest, RowsFollowTheSnapshot) {
  ScopedTimeZone zone("CST-8");
  PanelTime time("2025-03-14T04:00:00Z");
  const Date now = time.now();
  const Theme t = theme();

  OfficialRadarCard loading(Vendor::gpt, std::nullopt, false, t);
  EXPECT_NE(find(&loading, "loading"), nullptr);
  EXPECT_EQ(find(&loading, "badge"), nullptr);
  EXPECT_EQ(find<SymbolIcon>(&loading, "icon")->color(), t.info());

  OfficialRadarCard bare(Vendor::gpt, radar(RadarLevel::high, "可能重置"), false, t);
  EXPECT_EQ(textOf(&bare, "badge"), QStringLiteral("可能重置"));
  EXPECT_EQ(find<PillLabel>(&bare, "badge")->color(), t.warning());
  for (const char* row : {"loading", "error", "chances", "lastReset", "nextReset", "signalNote",
                          "status", "source"}) {
    EXPECT_EQ(find(&bare, row), nullptr) << row;
  }

  OfficialRadarSnapshot full = radar(RadarLevel::medium);
  full.errorMessage = ShownText::literal("预测服务超时");
  full.probShortPercent = 30;  // without its label: no short bar
  full.prob24hPercent = 0.3;
  full.prob48hPercent = 69.6;
  full.lastResetAt = now - 90 * kMinute;
  full.nextEstimatedAt = now + 2 * kHour;
  full.sourceName = ShownText::literal("reset-watch");
  OfficialServiceStatus status;
  status.indicator = ShownText::literal("none");
  status.summary = ShownText::literal("部分组件性能降级");
  status.incidentTitle = ShownText::literal("");
  status.degradedComponents = test::shownList({"API", "Codex"});
  full.serviceStatus = status;
  OfficialRadarCard card(Vendor::gpt, full, true, t);
  EXPECT_EQ(textOf(&card, "error"), QStringLiteral("预测服务超时"));
  const QList<ProbabilityBar*> bars = findShown<ProbabilityBar>(&card);
  ASSERT_EQ(bars.size(), 2);
  EXPECT_EQ(textOf(bars[0], "label"), QStringLiteral("24 小时内官方重置概率"));
  EXPECT_EQ(textOf(bars[0], "value"), QStringLiteral("0%"));
  EXPECT_DOUBLE_EQ(CapsuleBar::fillWidth(260, find<CapsuleBar>(bars[0], "bar")->percent()), 4);
  EXPECT_EQ(textOf(bars[1], "value"), QStringLiteral("70%"));
  EXPECT_EQ(find<CapsuleBar>(bars[1], "bar")->fillColor(), t.info());
  EXPECT_EQ(card.lastResetText(), QStringLiteral("1.5 小时前 · 3/14 10:30"));
  EXPECT_EQ(card.nextResetText(), QStringLiteral("2小时0分后重置 · 14:00"));
  EXPECT_EQ(find(&card, "incident"), nullptr);
  EXPECT_EQ(textOf(&card, "components"), QStringLiteral("异常组件：API、Codex"));
  EXPECT_EQ(find<TextLabel>(&card, "components")->color(), t.danger());
  EXPECT_EQ(find(&card, "source"), nullptr);  // a name without an address
  EXPECT_EQ(card.look().outline, t.info());
  EXPECT_DOUBLE_EQ(card.look().outlineWidth, 1.8);
  EXPECT_EQ(OfficialRadarCard::outlineLook(false, t).outline, t.hairline());

  // The two time rows move with their own clock.
  time.clock.advance(60 * kMinute);
  tickAll(&card);
  EXPECT_EQ(card.nextResetText(), QStringLiteral("1小时0分后重置 · 14:00"));
}

TEST(RadarCardTest, WithoutAForecastSiteTheGPTRadarSaysNoneIsConfigured) {
  // As shipped: no reset-forecast site, so there is nothing to ask and nothing failed.
  LoopbackServer server;
  server.get("/api/v2/summary.json", CannedResponse::json(R"({"status":{"indicator":"none"}})"));
  EndpointsOverride endpoints{
      {"forecastPrimary", ""}, {"forecastFallback", ""}, {"openaiStatus", server.origin()}};
  const OfficialRadarSnapshot r = RadarProvider::fetch(Vendor::gpt, std::nullopt);
  const Theme t = theme();
  OfficialRadarCard card(Vendor::gpt, r, false, t);
  EXPECT_EQ(textOf(&card, "badge"), QStringLiteral("第三方雷达暂不可用"));
  EXPECT_EQ(find<PillLabel>(&card, "badge")->color(), t.textMuted());
  EXPECT_EQ(find(&card, "error"), nullptr);
  EXPECT_EQ(textOf(&card, "signalNote"), QStringLiteral("未配置重置预测站点"));
  EXPECT_EQ(FooterStatusIndicator::info(r, t).text, QStringLiteral("官方服务正常"));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/api/v2/summary.json");
}

TEST(RadarCardTest, LinksOpenOnlyWebPages) {
  LinkSpy spy;
  OfficialRadarSnapshot r = radar(RadarLevel::low);
  r.sourceName = ShownText::literal("reset-watch");
  r.sourceURL = "https://reset-watch.example/forecast";
  OfficialServiceStatus status;
  status.indicator = ShownText::literal("none");
  status.summary = ShownText::literal("全部系统正常");
  status.pageURL = "file:///etc/passwd";
  r.serviceStatus = status;
  OfficialRadarCard card(Vendor::claude, r, false, theme());
  findShown<HoverButton>(find<QWidget>(&card, "source")).value(0)->click();
  find<HoverButton>(&card, "statusPage")->click();
  EXPECT_EQ(spy.opener.opened, (std::vector<std::string>{"https://reset-watch.example/forecast"}));
  EXPECT_TRUE(spy.reporter.ctas.empty());
}

}  // namespace
}  // namespace meterly::test
