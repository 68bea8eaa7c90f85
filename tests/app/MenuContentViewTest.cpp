#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAccessible>
#include <QAnimationDriver>
#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "StoreFixture.h"
#include "app/MenuContentView.h"
#include "app/PanelWindow.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/CompactUnconfiguredRow.h"
#include "app/views/CoreUsageCard.h"
#include "app/views/KpiTiles.h"
#include "app/views/OfficialRadarCard.h"
#include "app/views/PanelFooter.h"
#include "app/views/PanelHeader.h"
#include "app/views/PanelPages.h"
#include "app/views/UpdateBannerView.h"
#include "app/views/VendorMainPage.h"
#include "app/views/VendorTabs.h"
#include "app/views/diagnostics/DiagnosticsView.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/settings/SettingsPage.h"
#include "app/views/tokens/TokenBarChart.h"
#include "app/views/tokens/TokenDetailPage.h"
#include "support/ScopedTimeZone.h"

namespace meterly::test {
namespace {

// While it lives, Qt's animations move only when `step` says so, never with the wall clock, so a
// busy machine cannot end a fade before the test looks at it.
class SteppedAnimations : public QAnimationDriver {
 public:
  SteppedAnimations() { install(); }
  ~SteppedAnimations() override { uninstall(); }
  qint64 elapsed() const override { return elapsed_; }
  void step(qint64 milliseconds) {
    elapsed_ += milliseconds;
    advance();
  }

 private:
  qint64 elapsed_ = 0;
};

class MenuContentViewTest : public StoreFixture {
 protected:
  void SetUp() override {
    DesktopColorScheme::shared().overrideDark(true);
    makeStore();
  }
  void TearDown() override { DesktopColorScheme::shared().overrideDark(std::nullopt); }

  // Publishes the canned snapshots (and radars) through one refresh.
  void publish() {
    store->refresh();
    runAll();
  }

  std::unique_ptr<MenuContentView> makePanel() {
    return std::make_unique<MenuContentView>(store.get(), settings.get());
  }

  // Lets posted work happen, as the event loop would between two clicks.
  static void settle(MenuContentView&) { deliverPosted(); }

  // The place of a tray item at the top right of the screen.
  static QRect trayItemAtTheTop() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    return {screen.right() - 40, screen.top(), 24, 24};
  }

  // Shows another window and gives it the focus.
  static void focusOn(QWidget& other) {
    other.show();
    QApplication::setActiveWindow(&other);
    other.activateWindow();
    deliverPosted();
  }

  // The time zone of the tests that show China's time, set before SetUp, whose colour scheme
  // starts the bus library's thread (tests/support/TestEnvironment.h); the others keep the
  // process's zone.
  static std::unique_ptr<ScopedTimeZone> zoneOf(const std::string& test) {
    if (test == "DrawsTheWholePanel") return std::make_unique<ScopedTimeZone>("CST-8");
    return nullptr;
  }

  std::unique_ptr<ScopedTimeZone> zone =
      zoneOf(::testing::UnitTest::GetInstance()->current_test_info()->name());
  PanelTime time{"2026-03-14T12:00:00Z"};
  LinkSpy spy;
};

TEST_F(MenuContentViewTest, HeaderButtonsSwitchPages) {
  cannedSnapshots[ProviderKind::codex] = fullCodex(clock.now);
  publish();
  auto panel = makePanel();
  std::vector<PanelPage> left;  // the app lets go of a page's memory once it is left
  QObject::connect(panel.get(), &MenuContentView::pageLeft, [&](PanelPage page) { left.push_back(page); });
  EXPECT_EQ(panel->page(), PanelPage::main);
  ASSERT_NE(panel->mainPage(), nullptr);
  ASSERT_NE(panel->tabs(), nullptr);

  panel->header()->settingsButton()->click();
  settle(*panel);
  EXPECT_EQ(panel->page(), PanelPage::settings);
  EXPECT_TRUE(panel->tabs()->isHidden());
  EXPECT_EQ(panel->mainPage(), nullptr);
  EXPECT_TRUE(showsText(panel->pageContent(), QStringLiteral("界面与显示")));
  EXPECT_TRUE(panel->header()->settingsButton()->isActive());
  EXPECT_EQ(textOf(panel->footer(), "note"), QStringLiteral("本机读取 · 直连查询"));
  panel->header()->settingsButton()->click();
  settle(*panel);
  EXPECT_EQ(panel->page(), PanelPage::main);

  panel->header()->diagnosticsButton()->click();
  settle(*panel);
  EXPECT_EQ(panel->page(), PanelPage::diagnostics);
  EXPECT_FALSE(panel->tabs()->isHidden());
  EXPECT_NE(find(panel->footer(), "back"), nullptr);
  find<HoverButton>(panel->footer(), "back")->click();
  settle(*panel);
  EXPECT_EQ(panel->page(), PanelPage::main);
  panel->setPage(PanelPage::main);  // no change
  EXPECT_EQ(left, (std::vector<PanelPage>{PanelPage::main, PanelPage::settings, PanelPage::main,
                                          PanelPage::diagnostics}));
}

// What the root view shows around each page and how its header button reaches it come from the
// page's row.
TEST_F(MenuContentViewTest, ChromeAndHeaderButtonsFollowThePageRow) {
  cannedSnapshots[ProviderKind::codex] = fullCodex(clock.now);
  publish();
  offeredUpdate = UpdateInfo{.version = ShownText::literal("9.9.0"), .downloadURL = "https://example.com/meterly"};
  store->checkForUpdates(true);
  runAll();
  auto panel = makePanel();

  for (const PanelPageRow& row : PanelPages::all()) {
    SCOPED_TRACE(std::string(rawValue(row.page)));
    panel->setPage(row.page);
    settle(*panel);
    EXPECT_EQ(!panel->tabs()->isHidden(), row.vendorTabs);
    EXPECT_EQ(!panel->updateBanner()->isHidden(), row.updateBanner);
    EXPECT_EQ(!panel->header()->backButton()->isHidden(), row.headerBack);
    EXPECT_EQ(panel->pageView(row.page), panel->pageContent()->findChild<PanelPageView*>());
    panel->setPage(PanelPage::main);
    settle(*panel);
    if (!row.button) continue;
    // Its header button opens the page and, on it, leads back to the main page.
    panel->header()->pageButton(row.page)->click();
    settle(*panel);
    EXPECT_EQ(panel->page(), row.page);
    panel->header()->pageButton(row.page)->click();
    settle(*panel);
    EXPECT_EQ(panel->page(), PanelPage::main);
  }
}

// What a screen reader announces for every control a user can reach, on every page of every
// vendor, with the parts that only some states show: never a bare "button" (a control whose
// accessible name is empty).
TEST_F(MenuContentViewTest, EveryControlOnEveryPageHasAnAccessibleName) {
  OfficialRadarSnapshot radar;
  radar.verdict = ShownText::literal("今日可能重置");
  radar.sourceName = ShownText::literal("Reset Watch");
  radar.sourceURL = "https://example.com/radar";
  radar.serviceStatus = OfficialServiceStatus{ShownText::literal("minor"), ShownText::literal("部分降级"), {}, {}, "https://example.com/status"};
  struct State {
    const char* name;
    bool apiConfigured;  // else the Admin API row that asks for a key stands in its card's place
    bool radarSource;    // the radar card's source and status page links
    bool updateOffered;  // the update banner with its two buttons, on the pages that show it
  };
  for (const State& state : {State{"full, update offered", true, false, true},
                             State{"unconfigured, sourced radar", false, true, false}}) {
    SCOPED_TRACE(state.name);
    offeredUpdate.reset();
    if (state.updateOffered) {
      offeredUpdate = UpdateInfo{.version = ShownText::literal("9.9.0"), .downloadURL = "https://example.com/meterly"};
    }
    store->checkForUpdates(true);
    runAll();
    cannedSnapshots = fullSnapshots(clock.now);
    if (!state.apiConfigured) {
      cannedSnapshots[ProviderKind::anthropicAPI] = failed(
          ProviderKind::anthropicAPI, SnapshotState::notConfigured, "未填写 Admin API Key", clock.now);
    }
    cannedRadars.clear();
    if (state.radarSource) {
      for (Vendor vendor : allCases<Vendor>()) cannedRadars[vendor] = radar;
    }
    publish();
    auto panel = makePanel();
    panel->show();
    const auto unnamed = [&] {
      std::vector<std::string> found;
      for (QWidget* widget : panel->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) != nullptr ||
                             qobject_cast<QLineEdit*>(widget) != nullptr ||
                             qobject_cast<TokenBarChart*>(widget) != nullptr;
        if (!control || !widget->isVisibleTo(panel.get())) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty()) {
          found.push_back(widget->metaObject()->className() + std::string(" ") +
                          widget->objectName().toStdString() + " in " +
                          (widget->parentWidget() ? widget->parentWidget()->objectName().toStdString() : ""));
        }
      }
      return found;
    };
    for (Vendor vendor : allCases<Vendor>()) {
      settings->set<Setting::selectedVendor>(vendor);
      for (const PanelPageRow& row : PanelPages::all()) {
        SCOPED_TRACE(rawString(vendor) + " " + std::string(rawValue(row.page)));
        panel->setPage(row.page);
        runAll();
        settle(*panel);
        EXPECT_EQ(unnamed(), std::vector<std::string>{});
      }
      panel->setPage(PanelPage::main);
    }
    // The states asked for were shown.
    settings->set<Setting::selectedVendor>(Vendor::claude);
    settle(*panel);
    EXPECT_EQ(find(panel->mainPage(), "source") != nullptr, state.radarSource);
    const QList<CompactUnconfiguredRow*> rows = findShown<CompactUnconfiguredRow>(panel->mainPage());
    ASSERT_EQ(rows.size(), state.apiConfigured ? 0 : 1);
    if (!state.apiConfigured) {
      EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("Anthropic API（按量计费） · 未配置 · 去填写 →"));
    }
    if (state.radarSource) {
      EXPECT_EQ(find(panel->mainPage(), "source")->findChild<HoverButton*>()->accessibleName(),
                QStringLiteral("数据来源：\u2068Reset Watch\u2069 ↗"));
    }
    // The names say what the icon-only controls do.
    EXPECT_EQ(panel->header()->settingsButton()->accessibleName(), QStringLiteral("设置"));
    for (const PanelPageRow& row : PanelPages::all()) {
      if (!row.button) continue;
      EXPECT_EQ(panel->header()->pageButton(row.page)->accessibleName(), qs(row.button->help));
    }
    EXPECT_EQ(panel->tabs()->buttons()[1]->accessibleName(), QString::fromStdString(std::string(title(Vendor::claude))));
    EXPECT_EQ(panel->updateBanner()->isVisibleTo(panel.get()), state.updateOffered);
    if (state.updateOffered) {
      EXPECT_EQ(panel->updateBanner()->downloadButton()->accessibleName(), QStringLiteral("更新"));
      EXPECT_EQ(panel->updateBanner()->dismissButton()->accessibleName(), QStringLiteral("暂不提示此版本"));
    }
  }
}

TEST_F(MenuContentViewTest, TokenTileOpensTheDetailPageOfItsSource) {
  cannedSnapshots[ProviderKind::claude] = fullClaude(clock.now);
  cannedSnapshots[ProviderKind::anthropicAPI] = fullAnthropicAPI(clock.now);
  settings->set<Setting::selectedVendor>(Vendor::claude);
  publish();
  auto panel = makePanel();

  QWidget* apiCard = find(panel->mainPage(), "anthropicAPI");
  ASSERT_NE(apiCard, nullptr);
  find<KpiTile>(apiCard, "rightTile")->click();
  settle(*panel);
  EXPECT_EQ(panel->page(), PanelPage::tokenDetail);
  EXPECT_EQ(panel->tokenDetailSource(), ProviderKind::anthropicAPI);
  EXPECT_TRUE(store->tokenDetails().contains(ProviderKind::anthropicAPI) ||
              hasJob("tokenDetail:anthropicAPI"));
  ASSERT_FALSE(panel->header()->backButton()->isHidden());
  EXPECT_NE(find(panel->pageContent(), "tokenDetail"), nullptr);

  // Switching to another vendor on this page shows that vendor's first source and loads it.
  panel->tabs()->buttons()[0]->click();  // gpt
  settle(*panel);
  EXPECT_EQ(settings->get<Setting::selectedVendor>(), Vendor::gpt);
  EXPECT_EQ(panel->tokenDetailSource(), ProviderKind::codex);
  EXPECT_TRUE(hasJob("tokenDetail:codex"));
  EXPECT_EQ(panel->page(), PanelPage::tokenDetail);

  panel->header()->backButton()->click();
  settle(*panel);
  EXPECT_EQ(panel->page(), PanelPage::main);
}

TEST_F(MenuContentViewTest, RefreshOnTheTokenDetailPageRecountsItsSource) {
  cannedSnapshots[ProviderKind::codex] = fullCodex(clock.now);
  cannedSnapshots[ProviderKind::anthropicAPI] = fullAnthropicAPI(clock.now);
  publish();
  auto panel = makePanel();
  panel->openTokenDetail(ProviderKind::codex);
  runAll();
  settle(*panel);

  // A local source is recounted, forced, without a refresh.
  panel->header()->refreshButton()->click();
  EXPECT_TRUE(hasJob("tokenDetail:codex"));
  EXPECT_FALSE(store->isRefreshing());
  runAll();

  // The API source's detail comes with its snapshot: refresh first, then reload.
  panel->openTokenDetail(ProviderKind::anthropicAPI);
  runAll();
  settle(*panel);
  std::vector<bool> refreshingWhenLoaded;
  bool loading = false;
  QObject::connect(store.get(), &UsageStore::loadingTokenDetailsChanged, [&] {
    const bool now = store->loadingTokenDetails().contains(ProviderKind::anthropicAPI);
    if (now && !loading) refreshingWhenLoaded.push_back(store->isRefreshing());
    loading = now;
  });
  panel->header()->refreshButton()->click();
  EXPECT_TRUE(store->isRefreshing());
  EXPECT_FALSE(hasJob("tokenDetail:anthropicAPI"));
  runAll();
  EXPECT_EQ(refreshingWhenLoaded, std::vector<bool>{false});
}

TEST_F(MenuContentViewTest, DefaultTokenSource) {
  using K = ProviderKind;
  EXPECT_EQ(MenuContentView::defaultTokenSource(Vendor::gpt, {}), K::codex);
  EXPECT_EQ(MenuContentView::defaultTokenSource(Vendor::antigravity, {}), K::antigravity);
  EXPECT_EQ(MenuContentView::defaultTokenSource(Vendor::claude, {}), K::claude);
  EXPECT_EQ(MenuContentView::defaultTokenSource(Vendor::claude, {"claude"}), K::anthropicAPI);
  EXPECT_EQ(MenuContentView::defaultTokenSource(Vendor::claude, {"claude", "anthropicAPI"}), K::claude);
}

TEST_F(MenuContentViewTest, TabsFollowTheEnabledVendorsAndSelect) {
  enableOnly({ProviderKind::codex, ProviderKind::anthropicAPI});
  cannedSnapshots[ProviderKind::codex] = snapshotWith(ProviderKind::codex, {{"每周", 72.4}});
  publish();
  auto panel = makePanel();
  ASSERT_FALSE(panel->tabs()->isHidden());
  ASSERT_EQ(panel->tabs()->buttons().size(), 2u);  // gpt, and claude for its API source
  EXPECT_EQ(textOf(panel->tabs()->buttons()[0], "pillText"), QStringLiteral("剩 28%"));
  EXPECT_EQ(textOf(panel->tabs()->buttons()[1], "noData"), QStringLiteral("—"));
  EXPECT_TRUE(panel->tabs()->buttons()[0]->tab().selected);
  panel->tabs()->buttons()[1]->click();
  settle(*panel);
  EXPECT_EQ(settings->get<Setting::selectedVendor>(), Vendor::claude);
  EXPECT_TRUE(panel->tabs()->buttons()[1]->tab().selected);
  EXPECT_EQ(panel->mainPage()->objectName(), QStringLiteral("claude"));

  // With every source off: no tabs, the hint line, and the footer's note.
  settings->setEnabled(ProviderKind::codex, false);
  settings->setEnabled(ProviderKind::anthropicAPI, false);
  settle(*panel);
  EXPECT_TRUE(panel->tabs()->isHidden());
  EXPECT_TRUE(showsText(panel->pageContent(), QStringLiteral("所有数据源都已关闭，点右上角齿轮开启。")));
  EXPECT_NE(find(panel->footer(), "note"), nullptr);
  panel->show();
  EXPECT_EQ(spy.reporter.panelOpens, (std::vector<Vendor>{Vendor::gpt}));
}

TEST_F(MenuContentViewTest, AppearanceDecidesTheTheme) {
  auto panel = makePanel();
  EXPECT_TRUE(panel->theme().isDark);
  settings->set<Setting::appearance>(AppearanceMode::light);
  settle(*panel);
  EXPECT_FALSE(panel->theme().isDark);
  EXPECT_EQ(find<TextLabel>(panel->header(), "title")->color(), QColor(17, 24, 39));
  settings->set<Setting::appearance>(AppearanceMode::system);
  DesktopColorScheme::shared().overrideDark(false);
  settle(*panel);
  EXPECT_FALSE(panel->theme().isDark);
  settings->set<Setting::appearance>(AppearanceMode::dark);
  settle(*panel);
  EXPECT_TRUE(panel->theme().isDark);

  EXPECT_EQ(MenuContentView::themeFor(AppearanceMode::system, true, {}).isDark, true);
  EXPECT_EQ(MenuContentView::themeFor(AppearanceMode::light, true, {}).isDark, false);
  EXPECT_EQ(MenuContentView::themeFor(AppearanceMode::dark, false, {}).isDark, true);
  EXPECT_EQ(DesktopColorScheme::darkFromPortal(1u), std::optional<bool>(true));
  EXPECT_EQ(DesktopColorScheme::darkFromPortal(2u), std::optional<bool>(false));
  EXPECT_EQ(DesktopColorScheme::darkFromPortal(0u), std::nullopt);
}

TEST_F(MenuContentViewTest, PageAreaFollowsItsContentWithinBounds) {
  EXPECT_EQ(MenuContentView::pageAreaHeightFor(100), 200);
  EXPECT_EQ(MenuContentView::pageAreaHeightFor(380), 380);
  EXPECT_EQ(MenuContentView::pageAreaHeightFor(1000), 660);

  auto panel = makePanel();
  const int measured = panel->contentHeight();
  EXPECT_GT(measured, 0);
  panel->reportHeight(0);
  panel->reportHeight(-5);
  EXPECT_EQ(panel->contentHeight(), measured);
  panel->reportHeight(1000);
  EXPECT_EQ(panel->pageAreaHeight(), 660);
  panel->reportHeight(120);
  EXPECT_EQ(panel->pageAreaHeight(), 200);

  // Two full cards, the account card and the radar are taller than the panel allows: the area
  // scrolls. (Shown, as a page is measured while its panel is open.)
  panel->show();
  for (ProviderKind k : allCases<ProviderKind>()) {
    cannedSnapshots[k] = fullClaude(clock.now);
    cannedSnapshots[k].kind = k;
  }
  settings->set<Setting::selectedVendor>(Vendor::claude);
  publish();
  settle(*panel);
  EXPECT_GT(panel->contentHeight(), 660);
  // At most 660; less only where the screen (800 px here) leaves less room.
  EXPECT_LE(panel->pageAreaHeight(), 660);
  EXPECT_GT(panel->pageAreaHeight(), 600);
}

// Outside text of any length is shown whole inside the panel: a long server error wraps onto as
// many lines as it needs, and a word longer than the line (an address, a window title without a
// space) wraps inside itself instead of pushing the card past the panel's right edge.
TEST_F(MenuContentViewTest, OutsideTextIsShownWholeInsideThePanel) {
  const Date now = clock.now;
  ProviderSnapshot longTitle = fullCodex(now);
  longTitle.windows[0] = window(std::string(300, 'W'), 95, now + 2 * 3600.0);
  struct Case {
    const char* what;
    ProviderSnapshot snapshot;
  };
  const Case cases[] = {
      {"a server error of 180 characters",
       failed(ProviderKind::codex, SnapshotState::error,
              "HTTP 503: Service unavailable because the upstream usage service is being restarted "
              "for maintenance; please try again in a few minutes (request 5f2c9a7e-1b3d-4e8f).",
              now)},
      {"an error that is one word of 300 characters",
       failed(ProviderKind::codex, SnapshotState::error, "https://example.com/" + std::string(280, 'a'), now)},
      {"a window title of 300 characters without a break", longTitle},
  };
  auto panel = makePanel();
  panel->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cannedSnapshots[ProviderKind::codex] = c.snapshot;
    publish();
    settle(*panel);
    CoreUsageCard* card = panel->mainPage()->card(ProviderKind::codex);
    ASSERT_TRUE(card->isVisibleTo(panel.get()));
    QWidget* viewport = panel->pageArea()->viewport();
    EXPECT_EQ(panel->pageContent()->width(), viewport->width());
    const QRect cardPlace(card->mapTo(viewport, QPoint(0, 0)), card->size());
    EXPECT_LE(cardPlace.right(), viewport->rect().right());
    for (QWidget* part : findShown<QWidget>(card)) {
      const QRect place(part->mapTo(card, QPoint(0, 0)), part->size());
      EXPECT_LE(place.right(), card->rect().right()) << part->objectName().toStdString();
    }
    for (TextLabel* label : findShown<TextLabel>(card)) {
      if (label->isOneLine()) continue;
      EXPECT_GE(label->height(), label->heightForWidth(label->width()))
          << label->objectName().toStdString() << ": " << label->text().toStdString();
    }
  }
}

TEST_F(MenuContentViewTest, UpdateBannerOnTheMainPageOnly) {
  UpdateInfo update;
  update.version = ShownText::literal("9.9.0");
  update.downloadURL = "https://example.com/meterly";
  offeredUpdate = update;
  store->checkForUpdates(true);
  runAll();
  auto panel = makePanel();
  ASSERT_FALSE(panel->updateBanner()->isHidden());
  EXPECT_EQ(panel->header()->settingsButton()->dot(), panel->theme().danger());
  panel->updateBanner()->downloadButton()->click();
  EXPECT_EQ(spy.opener.opened, (std::vector<std::string>{"https://example.com/meterly"}));
  EXPECT_EQ(spy.reporter.updates.size(), 1u);

  panel->header()->diagnosticsButton()->click();
  settle(*panel);
  EXPECT_TRUE(panel->updateBanner()->isHidden());
  panel->setPage(PanelPage::main);
  settle(*panel);

  // Dismissing hides this version; the dot on the settings button stays.
  panel->updateBanner()->dismissButton()->click();
  settle(*panel);
  EXPECT_EQ(settings->get<Setting::ignoredUpdateVersion>(), "9.9.0");
  EXPECT_TRUE(panel->updateBanner()->isHidden());
  EXPECT_TRUE(panel->header()->settingsButton()->dot().has_value());

  // A forced update of that version is shown anyway, without a dismiss button.
  update.force = true;
  offeredUpdate = update;
  store->checkForUpdates(true);
  runAll();
  settle(*panel);
  ASSERT_FALSE(panel->updateBanner()->isHidden());
  EXPECT_TRUE(panel->updateBanner()->dismissButton()->isHidden());
}

TEST_F(MenuContentViewTest, StatusPillScrollsToTheRadarAndHighlightsIt) {
  cannedSnapshots[ProviderKind::codex] = fullCodex(clock.now);
  publish();
  auto panel = makePanel();
  auto* pill = find<FooterStatusIndicator>(panel->footer(), "statusPill");
  ASSERT_NE(pill, nullptr);
  EXPECT_TRUE(pill->shown().text.startsWith(QStringLiteral("verdict gpt")));
  OfficialRadarCard* radar = panel->mainPage()->radarSection();
  ASSERT_NE(radar, nullptr);
  EXPECT_DOUBLE_EQ(radar->look().outlineWidth, 1);
  pill->click();
  EXPECT_TRUE(panel->highlightRadar());
  EXPECT_EQ(radar->look().outline, panel->theme().info());
  EXPECT_DOUBLE_EQ(radar->look().outlineWidth, 1.8);
}

TEST_F(MenuContentViewTest, CardButtonsReachTheSettingsPage) {
  ProviderSnapshot api = failed(ProviderKind::anthropicAPI, SnapshotState::notConfigured, "未填写", clock.now);
  cannedSnapshots[ProviderKind::anthropicAPI] = api;
  cannedSnapshots[ProviderKind::claude] = fullClaude(clock.now);
  settings->set<Setting::selectedVendor>(Vendor::claude);
  publish();
  auto panel = makePanel();
  auto* compact = find<HoverButton>(panel->mainPage(), "anthropicAPI");
  ASSERT_NE(compact, nullptr);
  compact->click();
  settle(*panel);
  EXPECT_EQ(panel->page(), PanelPage::settings);
}

TEST_F(MenuContentViewTest, PagesOtherThanTheMainPageAreMadeOnTheirFirstVisitInTheStateOfNow) {
  cannedSnapshots[ProviderKind::codex] = fullCodex(clock.now);
  cannedSnapshots[ProviderKind::claude] = fullClaude(clock.now);
  publish();
  auto panel = makePanel();
  EXPECT_TRUE(panel->findChildren<DiagnosticsPage*>().isEmpty());
  EXPECT_TRUE(panel->findChildren<SettingsPage*>().isEmpty());
  EXPECT_TRUE(panel->findChildren<TokenDetailPage*>().isEmpty());

  // What changed before the first visit is on the page when it comes.
  settings->set<Setting::selectedVendor>(Vendor::claude);
  DesktopColorScheme::shared().overrideDark(false);
  panel->header()->diagnosticsButton()->click();
  settle(*panel);
  ASSERT_EQ(panel->findChildren<DiagnosticsPage*>().size(), 1);
  auto* diagnostics = panel->findChildren<DiagnosticsPage*>().front();
  EXPECT_EQ(diagnostics->view()->input().vendor, Vendor::claude);
  EXPECT_FALSE(diagnostics->view()->input().theme.isDark);
  EXPECT_EQ(panel->pageView(PanelPage::diagnostics), diagnostics);

  // Later visits find the same page, which followed the changes in between.
  find<HoverButton>(panel->footer(), "back")->click();
  DesktopColorScheme::shared().overrideDark(true);
  panel->header()->diagnosticsButton()->click();
  settle(*panel);
  EXPECT_EQ(panel->findChildren<DiagnosticsPage*>(), QList<DiagnosticsPage*>{diagnostics});
  EXPECT_TRUE(diagnostics->view()->input().theme.isDark);
  EXPECT_TRUE(panel->findChildren<SettingsPage*>().isEmpty());

  // A token tile makes the token page with the source it asks for.
  panel->openTokenDetail(ProviderKind::claude);
  settle(*panel);
  ASSERT_EQ(panel->findChildren<TokenDetailPage*>().size(), 1);
  auto* tokens = panel->findChildren<TokenDetailPage*>().front();
  EXPECT_EQ(panel->pageView(PanelPage::tokenDetail), tokens);
  EXPECT_EQ(tokens->source(), ProviderKind::claude);
}

// A render taken at once after a change of page shows the page as it is once its fade-in has
// ended by itself.
TEST_F(MenuContentViewTest, ARenderRightAfterAPageChangeShowsThePageWhole) {
  cannedSnapshots[ProviderKind::codex] = fullCodex(clock.now);
  publish();
  SteppedAnimations animations;
  auto panel = makePanel();
  panel->show();
  for (const PanelPageRow& row : PanelPages::all()) {
    if (row.page == PanelPage::main) continue;
    const std::string name(rawValue(row.page));
    SCOPED_TRACE(name);
    panel->setPage(row.page);
    runAll();
    settle(*panel);
    ASSERT_TRUE(panel->isFadingIn());
    const QImage atOnce(renderToPng(panel.get(), QStringLiteral("fade-%1-at-once").arg(qs(name))));
    EXPECT_FALSE(panel->isFadingIn());
    EXPECT_EQ(panel->pageContent()->graphicsEffect(), nullptr);

    panel->setPage(PanelPage::main);
    settle(*panel);
    panel->setPage(row.page);
    runAll();
    ASSERT_TRUE(panel->isFadingIn());
    // The fade runs to its own end.
    animations.step(60'000);
    ASSERT_FALSE(panel->isFadingIn());
    settle(*panel);
    const QImage faded(renderToPng(panel.get(), QStringLiteral("fade-%1-ended").arg(qs(name))));
    EXPECT_EQ(atOnce, faded);
    panel->setPage(PanelPage::main);
    settle(*panel);
  }
}

TEST_F(MenuContentViewTest, DrawsTheWholePanel) {
  ASSERT_NE(zone, nullptr);  // China's time, from the fixture
  cannedSnapshots = fullSnapshots(clock.now);
  cannedSnapshots[ProviderKind::anthropicAPI] =
      failed(ProviderKind::anthropicAPI, SnapshotState::notConfigured, "未填写 Admin API Key", clock.now);
  UpdateInfo update;
  update.version = ShownText::literal("0.2.0");
  update.releaseNotes = "更快的日志扫描\n新的重置雷达来源";
  update.downloadURL = "https://example.com/meterly";
  offeredUpdate = update;
  publish();
  store->checkForUpdates(true);
  runAll();
  auto panel = makePanel();
  panel->show();  // the page area follows its page while the panel is open
  for (bool dark : {true, false}) {
    settings->set<Setting::appearance>(dark ? AppearanceMode::dark : AppearanceMode::light);
    for (Vendor vendor : allCases<Vendor>()) {
      settings->set<Setting::selectedVendor>(vendor);
      settle(*panel);
      panel->adjustSize();
      const QString path = renderToPng(
          panel.get(), QStringLiteral("panel-%1-%2").arg(qs(rawValue(vendor)), dark ? "dark" : "light"));
      EXPECT_FALSE(QImage(path).isNull());
      EXPECT_EQ(panel->width(), 312);
    }
  }
}

}  // namespace
}  // namespace meterly::test

namespace meterly::test {
namespace {

TEST_F(MenuContentViewTest, PopupOpensNextToTheTrayAndClosesWhenFocusLeaves) {
  auto* content = new MenuContentView(store.get(), settings.get());
  PanelWindow popup(content, PanelWindow::Mode::popup);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect trayItem = trayItemAtTheTop();
  popup.present(trayItem);
  deliverPosted();
  ASSERT_TRUE(popup.isVisible());
  EXPECT_EQ(popup.width(), MenuContentView::panelWidth);
  EXPECT_GE(popup.y(), trayItem.bottom());
  EXPECT_TRUE(screen.contains(popup.geometry()));
  EXPECT_TRUE(spy.reporter.panelOpens.size() == 1u);

  // The popup follows its page's height.
  const int before = popup.height();
  content->reportHeight(640);
  deliverPosted();
  EXPECT_GT(popup.height(), before);

  // Placed above a tray item at the bottom, a growing popup stays on the screen.
  {
    auto* low = new MenuContentView(store.get(), settings.get());
    low->reportHeight(200);
    PanelWindow above(low, PanelWindow::Mode::popup);
    above.present(QRect(screen.right() - 40, screen.bottom() - 24, 24, 24));
    deliverPosted();
    ASSERT_TRUE(above.isVisible());
    EXPECT_LT(above.geometry().bottom(), screen.bottom() - 24);
    low->reportHeight(660);
    deliverPosted();
    // The screen (800 px here) is lower than the whole panel would be: the page area gives way.
    EXPECT_TRUE(screen.contains(above.geometry()));
    EXPECT_LT(low->pageAreaHeight(), MenuContentView::maxHeight);
  }

  // Another window takes the focus: the popup goes away.
  QWidget other;
  focusOn(other);
  EXPECT_TRUE(spinUntil([&] { return !popup.isVisible(); }, 1000));
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(MenuContentViewTest, ClosedPopupLetsGoOfItsWindowAndOpensAgainWhole) {
  cannedSnapshots[ProviderKind::codex] = fullCodex(clock.now);
  publish();
  auto* content = new MenuContentView(store.get(), settings.get());
  PaintCounter painted;
  content->installEventFilter(&painted);
  PanelWindow popup(content, PanelWindow::Mode::popup);
  const QRect trayItem = trayItemAtTheTop();
  popup.present(trayItem);
  deliverPosted();
  ASSERT_TRUE(popup.isVisible());
  const QRect placed = popup.geometry();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    popup.present(trayItem);  // the second click on the tray item closes it
    deliverPosted();
    ASSERT_FALSE(popup.isVisible());
    EXPECT_FALSE(popup.holdsNativeWindow());
    EXPECT_EQ(popup.windowHandle(), nullptr);

    // Opened again (a while later: a click at once after closing is taken as the closing one):
    // a new window in the same place, of the same kind, with the focus, drawn.
    QElapsedTimer wall;
    wall.start();
    spinUntil([&] { return wall.elapsed() >= 400; });
    painted.paints = 0;
    popup.present(trayItem);
    deliverPosted();
    ASSERT_TRUE(popup.isVisible());
    ASSERT_TRUE(popup.holdsNativeWindow());
    EXPECT_EQ(popup.geometry(), placed);
    EXPECT_EQ(popup.windowHandle()->flags() & (Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_EQ(popup.windowHandle()->title(), QStringLiteral("Meterly"));
    EXPECT_TRUE(popup.isActiveWindow());
    EXPECT_GT(painted.paints, 0);
    EXPECT_TRUE(showsText(content->pageContent(), QStringLiteral("ChatGPT / Codex 订阅")));
  }

  // It follows its page's height, and its pages open, as before.
  const int before = popup.height();
  content->reportHeight(640);
  deliverPosted();
  EXPECT_GT(popup.height(), before);
  content->openTokenDetail(ProviderKind::codex);
  runAll();
  deliverPosted();
  EXPECT_EQ(content->page(), PanelPage::tokenDetail);
  EXPECT_TRUE(content->pageView(PanelPage::tokenDetail)->isVisible());
  content->header()->settingsButton()->click();
  deliverPosted();
  EXPECT_EQ(content->page(), PanelPage::settings);
  EXPECT_TRUE(showsText(content->pageContent(), QStringLiteral("界面与显示")));

  // And it still closes, and lets go of its window, when another window takes the focus.
  QWidget other;
  focusOn(other);
  EXPECT_TRUE(spinUntil([&] { return !popup.isVisible(); }, 1000));
  EXPECT_TRUE(spinUntil([&] { return !popup.holdsNativeWindow(); }, 1000));
}

}  // namespace
}  // namespace meterly::test
