// The panel's frame around the pages: header, vendor tabs, footer with its status pill, update
// banner, and the main page's plan of cards.
#include <gtest/gtest.h>

#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "app/views/AccountDetailsCard.h"
#include "app/views/OfficialRadarCard.h"
#include "app/views/PanelFooter.h"
#include "app/views/PanelHeader.h"
#include "app/views/UpdateBannerView.h"
#include "app/views/VendorMainPage.h"
#include "app/views/VendorTabs.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "core/update/UpdateChecker.h"
#include "support/ShownList.h"

namespace meterly::test {
namespace {

Theme theme(bool dark = true) {
  Theme t;
  t.isDark = dark;
  return t;
}

// Builds a radar snapshot with a fixed verdict and the given 24h chance and level. The service
// status is attached only when an indicator is given, and its summary is picked by that indicator:
// "major", then "minor", and any other value gets the all-normal summary. Degraded components are
// stored only on that status, so they are dropped when the indicator is absent.
OfficialRadarSnapshot radarWith(std::optional<double> p24, std::optional<std::string> indicator,
                                std::vector<std::string> degraded = {},
                                RadarLevel level = RadarLevel::info) {
  OfficialRadarSnapshot r;
  r.level = level;
  r.verdict = ShownText::literal("暂无重置信号");
  r.prob24hPercent = p24;
  // Without an indicator serviceStatus stays empty, which is how the cases below model a status
  // page that could not be read.
  if (indicator) {
    OfficialServiceStatus s;
    s.indicator = ShownText::clean(*indicator);
    s.summary = ShownText::clean(*indicator == "major"   ? "部分故障"
                                 : *indicator == "minor" ? "轻微异常"
                                                         : "全部系统正常");
    s.degradedComponents = test::shownList(degraded);
    r.serviceStatus = s;
  }
  return r;
}

// Pins how FooterStatusIndicator::info turns a radar into a dot colour and a text. An active level
// wins over a major outage. A major indicator is danger whatever the chance is, and the chance is
// rounded: 44.5 shows as 45. A minor indicator with 80 switches to the amber 24h wording. A
// degraded part alone makes the dot danger while the text keeps the summary. A rounded 70 from
// 69.6 stays safe. An error message is danger only when no chance is known: with 30 the chance
// text and safe dot win.
TEST(FooterTest, StatusPillInfo) {
  const Theme t = theme();
  // An error message with neither chance nor status is the plain query-failure case.
  OfficialRadarSnapshot failedRadar = radarWith(std::nullopt, std::nullopt);
  failedRadar.errorMessage = ShownText::literal("超时");
  OfficialRadarSnapshot unreachable = radarWith(std::nullopt, std::nullopt);
  unreachable.verdict = ShownText::literal("无法获取官方状态");
  OfficialRadarSnapshot failedWithChance = radarWith(30, std::nullopt);
  failedWithChance.errorMessage = ShownText::literal("超时");
  // A radar of nullopt means no snapshot exists yet, unlike a snapshot that has empty fields.
  struct Case {
    const char* what;
    std::optional<OfficialRadarSnapshot> radar;
    QColor dot;
    const char* text;
  };
  const Case cases[] = {
      {"no radar", std::nullopt, t.textMuted(), "正在检测官方状态…"},
      {"active beats major", radarWith(10, "major", {}, RadarLevel::active), t.safe(),
       "检测到官方重置 · 详情"},
      {"major with a chance", radarWith(44.5, "major"), t.danger(), "官方部分故障 · 重置45%"},
      {"major with 80", radarWith(80, "major"), t.danger(), "官方部分故障 · 重置80%"},
      {"minor with 80", radarWith(80, "minor"), t.warning(), "可能重置 · 24h 80%"},
      {"minor without a chance", radarWith(std::nullopt, "minor"), t.danger(), "官方轻微异常"},
      {"none with a degraded part", radarWith(std::nullopt, "none", {"API"}), t.danger(),
       "官方全部系统正常"},
      {"normal without a chance", radarWith(std::nullopt, "none"), t.safe(), "官方服务正常"},
      {"69.6 stays calm", radarWith(69.6, "none"), t.safe(), "官方正常 · 重置70%"},
      {"failure without a chance", failedRadar, t.danger(), "官方状态查询失败"},
      {"failure with a chance", failedWithChance, t.safe(), "官方正常 · 重置30%"},
      // A verdict alone is healthy only when its level says so: at the information level (the
      // status page could not be read) it is drawn muted, never green.
      {"only a verdict", radarWith(std::nullopt, std::nullopt, {}, RadarLevel::low), t.safe(), "暂无重置信号"},
      {"only an information verdict", radarWith(std::nullopt, std::nullopt), t.textMuted(), "暂无重置信号"},
      {"status unreachable", unreachable, t.textMuted(), "无法获取官方状态"},
  };
  for (const Case& c : cases) {
    const auto info = FooterStatusIndicator::info(c.radar, t);
    // Streaming c.what into each expectation names the failing case, since all cases share one
    // loop.
    EXPECT_EQ(info.dot, c.dot) << c.what;
    EXPECT_EQ(info.text, QString::fromUtf8(c.text)) << c.what;
  }
}

// Exactly one left-hand element must exist per case. The status pill appears only on the main page
// with showRadar on and a vendor active. The rest of main and settings show the note. Token detail
// and diagnostics show the back button whatever the flags say.
TEST(FooterTest, LeftElementByPage) {
  struct Case {
    PanelPage page;
    bool showRadar;
    bool vendor;
    const char* element;
  };
  const Case cases[] = {
      {PanelPage::main, true, true, "statusPill"},  {PanelPage::main, false, true, "note"},
      {PanelPage::main, true, false, "note"},        {PanelPage::settings, true, true, "note"},
      {PanelPage::tokenDetail, true, true, "back"},  {PanelPage::diagnostics, false, false, "back"},
  };
  for (const Case& c : cases) {
    PanelFooterInput input;
    input.page = c.page;
    input.showRadar = c.showRadar;
    // When vendor is false, activeVendor stays unset; that alone is enough to drop the pill on the
    // main page.
    if (c.vendor) input.activeVendor = Vendor::gpt;
    input.theme = theme();
    int back = 0;
    PanelFooter footer(input);
    QObject::connect(&footer, &PanelFooter::backClicked, [&] { ++back; });
    // Each name must be present exactly when it is the expected one, so an extra left element
    // fails as surely as a missing one.
    for (const char* name : {"statusPill", "note", "back"}) {
      EXPECT_EQ(find(&footer, name) != nullptr, std::string(name) == c.element) << name;
    }
    // The back button must emit backClicked exactly once per click, checked only on pages that
    // have it.
    if (auto* button = find<HoverButton>(&footer, "back")) {
      button->click();
      EXPECT_EQ(back, 1);
    }
    if (find(&footer, "note") != nullptr) {
      EXPECT_EQ(textOf(&footer, "note"), QStringLiteral("本机读取 · 直连查询"));
    }
    // The version label is on every page, prefixed with "v", and its tooltip adds the build after
    // the version.
    EXPECT_EQ(textOf(&footer, "version"), QStringLiteral("v") + qs(UpdateChecker::currentVersion()));
    EXPECT_EQ(find(&footer, "version")->toolTip(),
              QStringLiteral("当前版本 v%1 (%2)")
                  .arg(qs(UpdateChecker::currentVersion()))
                  .arg(UpdateChecker::currentBuild()));
  }
}

// Main and settings reuse the menu-bar icon in the vendor accent. Token detail and diagnostics get
// their own symbols, and diagnostics uses the info colour rather than the accent. The back button
// is visible only on token detail. The settings and diagnostics buttons become active, with a new
// symbol or tooltip, on their own pages.
TEST(HeaderTest, PageTitleIconAndButtons) {
  const Theme t = theme();
  PanelHeaderInput input;
  input.theme = t;
  input.vendor = Vendor::claude;
  input.menuBarIcon = "gauge.with.dots.needle.67percent";

  struct Case {
    PanelPage page;
    const char* title;
    const char* icon;
    QColor iconColor;
    const char* refreshHelp;
  };
  const Case cases[] = {
      {PanelPage::main, "Meterly", "gauge.with.dots.needle.67percent", t.vendorAccent(Vendor::claude), "立即刷新"},
      {PanelPage::tokenDetail, "Token 用量", "chart.bar.xaxis", t.vendorAccent(Vendor::claude), "重新统计日志"},
      {PanelPage::diagnostics, "降智排查", "stethoscope", t.info(), "重新体检"},
      {PanelPage::settings, "设置", "gauge.with.dots.needle.67percent", t.vendorAccent(Vendor::claude), "立即刷新"},
  };
  for (const Case& c : cases) {
    input.page = c.page;
    PanelHeader header(input);
    EXPECT_EQ(textOf(&header, "title"), QString::fromUtf8(c.title));
    EXPECT_EQ(find<SymbolIcon>(&header, "pageIcon")->name(), QString::fromLatin1(c.icon));
    EXPECT_EQ(find<SymbolIcon>(&header, "pageIcon")->color(), c.iconColor);
    EXPECT_EQ(header.refreshButton()->toolTip(), QString::fromUtf8(c.refreshHelp));
    EXPECT_EQ(!header.backButton()->isHidden(), c.page == PanelPage::tokenDetail);
    EXPECT_EQ(header.diagnosticsButton()->isActive(), c.page == PanelPage::diagnostics);
    EXPECT_EQ(header.settingsButton()->isActive(), c.page == PanelPage::settings);
    EXPECT_EQ(header.settingsButton()->symbol(),
              c.page == PanelPage::settings ? QStringLiteral("checkmark") : QStringLiteral("gearshape"));
    EXPECT_EQ(header.settingsButton()->toolTip(),
              c.page == PanelPage::settings ? QStringLiteral("返回面板") : QStringLiteral("设置"));
    EXPECT_EQ(header.diagnosticsButton()->toolTip(), c.page == PanelPage::diagnostics
                                                         ? QStringLiteral("返回额度面板")
                                                         : QStringLiteral("AI 降智排查（纯只读 0 Token）"));
  }

  // An alert colours the main page's icon.
  input.page = PanelPage::main;
  // iconColor is static, so the alert colour is checked without building a header; a critical
  // alert maps to danger.
  input.alertLevel = UsageAlertSeverity::critical;
  EXPECT_EQ(PanelHeader::iconColor(input), t.danger());
}

// Uses a light theme so that the colours are checked against the other palette. An available
// update puts a danger dot on the settings button. The diagnosis dot uses its own severity colour.
// The refresh time is shown as a time of day only, and the year check guards against a full date
// creeping in.
TEST(HeaderTest, BusyStateDotsAndRefreshTime) {
  const Theme t = theme(false);
  PanelHeaderInput input;
  input.theme = t;
  input.isRefreshing = true;
  input.diagnosing = false;
  input.tokenLoading = false;
  input.updateAvailable = true;
  input.diagnosisDot = DiagnosisDot::warning;
  input.lastRefresh = utc("2025-03-14T04:05:00Z");

  input.page = PanelPage::main;
  {
    PanelHeader header(input);
    EXPECT_FALSE(header.refreshButton()->isEnabled());
    EXPECT_TRUE(header.refreshButton()->isSpinning());
    EXPECT_EQ(header.settingsButton()->dot(), t.danger());
    EXPECT_EQ(header.diagnosticsButton()->dot(), t.warning());
    EXPECT_EQ(textOf(&header, "lastRefresh"), PanelHeader::timeOfDay(*input.lastRefresh));
    EXPECT_FALSE(PanelHeader::timeOfDay(*input.lastRefresh).contains(QStringLiteral("2025")));
  }
  // On token detail isRefreshing no longer disables the refresh button, and the refresh-time label
  // is not created at all.
  input.page = PanelPage::tokenDetail;
  {
    PanelHeader header(input);
    EXPECT_TRUE(header.refreshButton()->isEnabled());
    EXPECT_EQ(find(&header, "lastRefresh"), nullptr);
  }
  // On the settings page the settings dot is cleared even though an update is still available,
  // while the diagnosis dot follows its new danger level.
  input.page = PanelPage::settings;
  input.diagnosisDot = DiagnosisDot::danger;
  {
    PanelHeader header(input);
    EXPECT_FALSE(header.settingsButton()->dot());
    EXPECT_EQ(header.diagnosticsButton()->dot(), t.danger());
  }
  // On the diagnostics page its own button shows neither dot nor spinner even while diagnosing,
  // and diagnosing on its own disables refresh.
  input.page = PanelPage::diagnostics;
  input.diagnosing = true;
  {
    PanelHeader header(input);
    EXPECT_FALSE(header.diagnosticsButton()->dot());
    EXPECT_FALSE(header.diagnosticsButton()->isSpinning());
    EXPECT_FALSE(header.refreshButton()->isEnabled());
  }
}

// The expected texts fit the remaining share being 100 minus maxUsed, clamped to 0..100 and
// rounded. For example, 99.6 leaves 0.4, which rounds to 0 and reads as used up; 0.5 leaves 99.5,
// shown as 100; 130 and -10 are clamped. No value means no pill.
TEST(VendorTabsTest, PillTextAndColour) {
  const Theme t = theme();
  struct Case {
    std::optional<double> maxUsed;
    const char* text;  // nullptr: no pill
  };
  const Case cases[] = {
      {99.6, "已用完"}, {99.4, "剩 1%"}, {0.5, "剩 100%"}, {130, "已用完"}, {-10, "剩 100%"},
      {std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    const auto remaining = VendorTabs::remainingFromMaxUsed(c.maxUsed);
    // ASSERT stops the case before pillText is reached without a remaining value.
    ASSERT_EQ(remaining.has_value(), c.text != nullptr);
    if (remaining) {
      EXPECT_EQ(VendorTabs::pillText(*remaining), QString::fromUtf8(c.text));
    }
  }
  // A warning alert makes the pill amber even when what is left alone would be green.
  EXPECT_EQ(VendorTabs::pillColor(90, UsageAlertSeverity::warning, t), t.warning());
  EXPECT_EQ(VendorTabs::pillColor(90, UsageAlertSeverity::none, t), t.safe());

  std::vector<Vendor> clicked;
  // Each entry gives a vendor, a flag, the highest used percent and an alert level. The GPT tab
  // must show the pill, the alert mark and its accent colour. The Claude tab, with no data, shows
  // a dash and a muted symbol.
  VendorTabs tabs({{Vendor::gpt, true, 90, UsageAlertSeverity::warning},
                   {Vendor::claude, false, std::nullopt, UsageAlertSeverity::none}},
                  t);
  QObject::connect(&tabs, &VendorTabs::vendorSelected, [&](Vendor v) { clicked.push_back(v); });
  ASSERT_EQ(tabs.buttons().size(), 2u);
  QWidget* gpt = tabs.buttons()[0];
  EXPECT_EQ(textOf(gpt, "pillText"), QStringLiteral("剩 90%"));
  EXPECT_NE(find(gpt, "alertMark"), nullptr);
  EXPECT_EQ(find<SymbolIcon>(gpt, "symbol")->color(), t.vendorAccent(Vendor::gpt));
  QWidget* claude = tabs.buttons()[1];
  EXPECT_EQ(textOf(claude, "noData"), QStringLiteral("—"));
  EXPECT_EQ(find<SymbolIcon>(claude, "symbol")->name(), QStringLiteral("asterisk"));
  EXPECT_EQ(find<SymbolIcon>(claude, "symbol")->color(), t.textMuted());
  // Clicking in reverse order checks that each button emits its own vendor, in click order.
  tabs.buttons()[1]->click();
  tabs.buttons()[0]->click();
  EXPECT_EQ(clicked, (std::vector<Vendor>{Vendor::claude, Vendor::gpt}));
}

// LinkSpy captures opened links and reported events. A forced update hides the dismiss button and
// is outlined in danger at 0.38 opacity. Its button fill is the same in both themes. The ordinary
// fill is a fixed blue in the light theme, and its accent changes with the theme.
TEST(UpdateBannerTest, ForcedAndOrdinaryUpdates) {
  LinkSpy spy;
  const Theme dark = theme(true);
  const Theme light = theme(false);
  UpdateInfo forced;
  forced.version = ShownText::literal("2.0.0");
  forced.force = true;
  forced.downloadURL = "https://example.com/download";
  UpdateBannerView red(forced, dark);
  // The click is routed through openUpdateDownload, so one click must record exactly one opened
  // URL, one update report pairing the current and target versions, and no call-to-action report.
  QObject::connect(&red, &UpdateBannerView::downloadClicked, [&] { openUpdateDownload(red.info()); });
  EXPECT_EQ(textOf(&red, "title"), QStringLiteral("需要升级至 v2.0.0"));
  EXPECT_TRUE(red.dismissButton()->isHidden());
  EXPECT_EQ(red.look().outline, withOpacity(dark.danger(), 0.38));
  EXPECT_EQ(UpdateBannerView::buttonFill(true, dark), UpdateBannerView::buttonFill(true, light));
  EXPECT_EQ(UpdateBannerView::buttonFill(false, light), QColor(37, 99, 235));
  EXPECT_NE(UpdateBannerView::accent(false, dark), UpdateBannerView::accent(false, light));
  red.downloadButton()->click();
  EXPECT_EQ(spy.opener.opened, (std::vector<std::string>{"https://example.com/download"}));
  ASSERT_EQ(spy.reporter.updates.size(), 1u);
  EXPECT_EQ(spy.reporter.updates[0],
            std::make_pair(UpdateChecker::currentVersion(), std::string("2.0.0")));
  EXPECT_TRUE(spy.reporter.ctas.empty());

  // An ordinary update leaves force unset, so its banner can be dismissed. With no release notes
  // it has no notes label.
  UpdateInfo ordinary;
  ordinary.version = ShownText::literal("1.4.0");
  ordinary.downloadURL = "https://example.com/download";
  int dismissed = 0;
  {
    UpdateBannerView blue(ordinary, light);
    QObject::connect(&blue, &UpdateBannerView::dismissClicked, [&] { ++dismissed; });
    EXPECT_EQ(textOf(&blue, "title"), QStringLiteral("发现新版本 v1.4.0"));
    EXPECT_EQ(find(&blue, "notes"), nullptr);
    ASSERT_FALSE(blue.dismissButton()->isHidden());
    EXPECT_EQ(blue.dismissButton()->toolTip(), QStringLiteral("暂不提示此版本"));
    blue.dismissButton()->click();
    EXPECT_EQ(dismissed, 1);
  }
  // Ten lines of release notes are cut to their first three.
  ordinary.releaseNotes = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
  UpdateBannerView notes(ordinary, light);
  EXPECT_EQ(textOf(&notes, "notes"), QStringLiteral("1\n2\n3"));
}

// enabledExcept builds a predicate that enables every provider kind except those listed.
TEST(MainPagePlanTest, CardsRowsAndAccountCard) {
  const Date now = utc("2025-03-14T04:00:00Z");
  const auto enabledExcept = [](std::set<ProviderKind> off) {
    return [off](ProviderKind k) { return !off.contains(k); };
  };
  std::map<ProviderKind, ProviderSnapshot> snapshots;
  ProviderSnapshot claude = failed(ProviderKind::claude, SnapshotState::error, "x", now);
  snapshots[ProviderKind::claude] = claude;

  // The API snapshot not there yet: two cards.
  auto plan = MainPagePlan::make(Vendor::claude, enabledExcept({}), snapshots, true);
  EXPECT_EQ(plan.cardKinds, (std::vector<ProviderKind>{ProviderKind::claude, ProviderKind::anthropicAPI}));
  EXPECT_TRUE(plan.unconfiguredKinds.empty());
  EXPECT_FALSE(plan.accountCardShown);

  // Not configured: a compact row, and its headline still counts for the account card.
  ProviderSnapshot api = failed(ProviderKind::anthropicAPI, SnapshotState::notConfigured, "未填写", now);
  api.headline = ShownText::literal("本月（UTC）");
  snapshots[ProviderKind::anthropicAPI] = api;
  plan = MainPagePlan::make(Vendor::claude, enabledExcept({}), snapshots, false);
  EXPECT_EQ(plan.cardKinds, (std::vector<ProviderKind>{ProviderKind::claude}));
  EXPECT_EQ(plan.unconfiguredKinds, (std::vector<ProviderKind>{ProviderKind::anthropicAPI}));
  EXPECT_TRUE(plan.accountCardShown);
  EXPECT_EQ(plan.vendorSnapshots.size(), 2u);
  EXPECT_FALSE(plan.radarShown);

  // An API snapshot in error keeps its card; a disabled Claude source has none.
  snapshots[ProviderKind::anthropicAPI].state = SnapshotState::error;
  plan = MainPagePlan::make(Vendor::claude, enabledExcept({ProviderKind::claude}), snapshots, true);
  EXPECT_EQ(plan.cardKinds, (std::vector<ProviderKind>{ProviderKind::anthropicAPI}));
  EXPECT_EQ(plan.vendorSnapshots.size(), 1u);

  // With no vendor the plan carries no vendor, whatever the snapshots hold.
  EXPECT_FALSE(MainPagePlan::make(std::nullopt, enabledExcept({}), snapshots, true).vendor);
}

// With every source off and no vendor, the page shows only the hint to open settings and hides the
// bottom anchor. With a Codex snapshot under GPT, the account section shows, the radar stays
// hidden and the anchor is a visible 1-pixel spacer.
TEST(MainPagePlanTest, PageContentAndAnchors) {
  PanelTime time("2025-03-14T04:00:00Z");
  MainPageInput input;
  input.theme = theme();
  input.plan = MainPagePlan::make(std::nullopt, [](ProviderKind) { return false; }, {}, true);
  {
    VendorMainPage page(input);
    EXPECT_EQ(shownTexts(&page), (std::vector<QString>{"所有数据源都已关闭，点右上角齿轮开启。"}));
    EXPECT_TRUE(page.bottomAnchor()->isHidden());
  }
  input.snapshots[ProviderKind::codex] = fullCodex(time.now());
  input.plan = MainPagePlan::make(Vendor::gpt, [](ProviderKind) { return true; }, input.snapshots, false);
  {
    VendorMainPage page(input);
    EXPECT_FALSE(page.accountSection()->isHidden());
    EXPECT_TRUE(page.radarSection()->isHidden());
    ASSERT_FALSE(page.bottomAnchor()->isHidden());
    EXPECT_EQ(page.bottomAnchor()->height(), 1);
  }
  // radarShown is set on the plan directly after make. With no radar data in the input, the radar
  // section must fall back to its loading child.
  input.plan.radarShown = true;
  {
    VendorMainPage page(input);
    EXPECT_FALSE(page.radarSection()->isHidden());
    EXPECT_NE(find(page.radarSection(), "loading"), nullptr);
  }
}

}  // namespace
}  // namespace meterly::test
