// The panel driven from the keyboard alone: Tab and Shift+Tab through every control of the page
// shown, Space and Enter to press one, Escape to leave.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DiagnosisFixtures.h"
#include "KeyringJobs.h"
#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "StoreFixture.h"
#include "app/MenuContentView.h"
#include "app/PanelWindow.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/CompactUnconfiguredRow.h"
#include "app/views/KpiTiles.h"
#include "app/views/PanelFooter.h"
#include "app/views/PanelHeader.h"
#include "app/views/PanelPages.h"
#include "app/views/VendorMainPage.h"
#include "app/views/VendorTabs.h"
#include "app/views/diagnostics/DiagnosticsView.h"
#include "app/views/diagnostics/LiveProbeCard.h"
#include "app/views/kit/FocusRing.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/ReadingOrder.h"
#include "app/views/settings/SettingsControls.h"
#include "app/views/settings/SettingsPage.h"
#include "app/views/settings/SettingsServices.h"
#include "app/views/tokens/TokenBarChart.h"

namespace meterly::test {
namespace {

// Whether a control is one the user can use now: shown, enabled, and (a tile) clickable.
bool isLiveControl(const QWidget* widget, const QWidget* root) {
  if (!widget->isVisibleTo(root) || !widget->isEnabled()) return false;
  if (const auto* tile = qobject_cast<const KpiTile*>(widget)) return tile->isClickable();
  return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
         qobject_cast<const QLineEdit*>(widget) != nullptr ||
         qobject_cast<const TokenBarChart*>(widget) != nullptr;
}

// The place of a widget in the root's coordinates.
QRect placeIn(const QWidget* widget, const QWidget* root) {
  return {widget->mapTo(root, QPoint(0, 0)), widget->size()};
}

// The place of a widget on the panel as if its page were not scrolled: where it stands when read.
QRect readingPlace(const QWidget* widget, const MenuContentView& panel) {
  const QScrollArea* area = panel.pageArea();
  if (!area->widget()->isAncestorOf(widget)) return placeIn(widget, &panel);
  return placeIn(widget, area->widget()).translated(area->viewport()->mapTo(&panel, QPoint(0, 0)));
}

std::string describe(const QWidget* widget) {
  if (widget == nullptr) return "nothing";
  return widget->metaObject()->className() + std::string(" ") + widget->objectName().toStdString() +
         " \"" + widget->accessibleName().toStdString() + "\"";
}

class PanelKeyboardTest : public StoreFixture {
 protected:
  void SetUp() override {
    DesktopColorScheme::shared().overrideDark(true);
    startStore();
  }
  void TearDown() override { DesktopColorScheme::shared().overrideDark(std::nullopt); }

  // A new store, every source answered.
  void startStore() {
    makeStore();
    cannedSnapshots = fullSnapshots(clock.now);
    store->refresh();
    runAll();
  }

  // The panel on screen, in front, as it is when it opens.
  std::unique_ptr<MenuContentView> openPanel() {
    auto panel = std::make_unique<MenuContentView>(store.get(), settings.get());
    panel->show();
    activate(panel.get());
    return panel;
  }

  static void activate(QWidget* window) {
    QApplication::setActiveWindow(window);
    window->activateWindow();
    deliverPosted();
  }

  // A key pressed and let go, as the keyboard sends it: to the widget with the focus, and on to
  // its parents while they pass it by.
  static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QPointer<QWidget> target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    if (target != nullptr) {
      QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
      QApplication::sendEvent(target, &up);
    }
    deliverPosted();
  }
  static void tab() { press(Qt::Key_Tab); }
  static void backtab() { press(Qt::Key_Backtab, Qt::ShiftModifier); }

  // Tabs until `wanted` has the focus, at most once round the panel.
  static bool tabTo(const QWidget* wanted) {
    for (int i = 0; i < 200 && QApplication::focusWidget() != wanted; ++i) tab();
    return QApplication::focusWidget() == wanted;
  }

  // Every live control of the panel, in no particular order.
  static std::vector<QWidget*> liveControls(const MenuContentView& panel) {
    std::vector<QWidget*> controls;
    for (QWidget* widget : panel.findChildren<QWidget*>()) {
      if (isLiveControl(widget, &panel)) controls.push_back(widget);
    }
    return controls;
  }

  // Walks Tab round the page shown and checks that it stops at every live control once, in
  // reading order, each one scrolled into view; then Shift+Tab walks the same way back.
  void checkTabWalk(MenuContentView& panel) {
    const std::vector<QWidget*> controls = liveControls(panel);
    ASSERT_FALSE(controls.empty());
    panel.setFocus(Qt::OtherFocusReason);  // as the panel opens: no control has the focus
    std::vector<QWidget*> visited;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      tab();
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      ASSERT_TRUE(isLiveControl(focused, &panel)) << describe(focused);
      visited.push_back(focused);
      // The page area shows it.
      if (panel.pageArea()->isAncestorOf(focused)) {
        const QRect inView = placeIn(focused, panel.pageArea()->viewport());
        EXPECT_TRUE(panel.pageArea()->viewport()->rect().contains(inView)) << describe(focused);
      }
    }
    std::vector<QWidget*> sorted = visited;
    std::sort(sorted.begin(), sorted.end());
    std::vector<QWidget*> expected = controls;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected) << "every control once";
    // Reading order: a control on the same line stands to the right of the one before it, else
    // below it.
    for (std::size_t i = 1; i < visited.size(); ++i) {
      const QRect before = readingPlace(visited[i - 1], panel);
      const QRect after = readingPlace(visited[i], panel);
      const bool sameLine = after.top() <= before.bottom() && before.top() <= after.bottom();
      if (sameLine) {
        EXPECT_GT(after.left(), before.left()) << describe(visited[i - 1]) << " then " << describe(visited[i]);
      } else {
        EXPECT_GT(after.top(), before.bottom()) << describe(visited[i - 1]) << " then " << describe(visited[i]);
      }
    }
    // Round again to the first; Shift+Tab goes back the same way.
    tab();
    EXPECT_EQ(QApplication::focusWidget(), visited.front());
    for (std::size_t i = visited.size(); i-- > 0;) {
      backtab();
      EXPECT_EQ(QApplication::focusWidget(), visited[i]) << describe(QApplication::focusWidget());
    }
  }

  // Settings services that keep the keyring's jobs for the test to run.
  SettingsServices fakeSettingsServices() {
    SettingsServices services;
    services.storeSecret = [](ProviderKind, const std::optional<std::string>&, std::string*) { return true; };
    services.runKeyringJob = keyringJobs.queue();
    services.launchAtLogin = [] { return false; };
    services.setLaunchAtLogin = [](bool) { return std::optional<std::string>(); };
    services.locale = QLocale::c();
    return services;
  }
  // What waits to be done: the store's jobs, test notifications and keyring jobs.
  std::string pendingWork() const {
    return pendingLabels() + "| " + std::to_string(notifier.tests.size()) + " notifications | " +
           std::to_string(keyringJobs.size()) + " keyring jobs";
  }

  // The panel as a window on a screen of 1024 by 600 (or `screenHeight`): as high as the screen
  // leaves it with the frame, lower than the panel, in front.
  static std::unique_ptr<PanelWindow> openLowWindow(MenuContentView* content,
                                                    int screenHeight = 600) {
    auto window = std::make_unique<PanelWindow>(content, PanelWindow::Mode::window);
    window->present();
    deliverPosted();
    const int height =
        screenHeight - PanelWindow::frameAllowance.top() - PanelWindow::frameAllowance.bottom();
    window->windowHandle()->resize(window->width(), height);
    deliverPosted();
    activate(window.get());
    return window;
  }

  // Whether a widget lies wholly inside the window's visible part (and its page area's).
  static bool inView(const QWidget* widget, const PanelWindow& window) {
    for (const QWidget* up = widget->parentWidget(); up != &window; up = up->parentWidget()) {
      if (const auto* area = qobject_cast<const QScrollArea*>(up)) {
        const QWidget* viewport = area->viewport();
        if (!viewport->rect().contains(placeIn(widget, viewport))) return false;
      }
    }
    return true;
  }

  // The focus ring shown in the window, as drawn: it goes round the focused control (its edge: a
  // text field's frame round its line), and in the middle of each of its sides its line has the
  // theme's ring colour. Empty when it is so; else what is wrong.
  static std::string ringProblem(PanelWindow& window, const MenuContentView& content) {
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr) return "nothing has the focus";
    std::vector<FocusRing*> shown;
    for (FocusRing* ring : window.findChildren<FocusRing*>()) {
      if (ring->isVisibleTo(&window)) shown.push_back(ring);
    }
    if (shown.size() != 1)
      return std::to_string(shown.size()) + " rings shown round " + describe(focused);
    const QRect ring(shown[0]->mapTo(&window, QPoint(0, 0)), shown[0]->size());
    const QRect control(focused->mapTo(&window, QPoint(0, 0)), focused->size());
    if (!ring.contains(control)) return "the ring is not round " + describe(focused);
    const QImage image = window.grab().toImage();
    const QColor expected = content.theme().focusRing();
    const QPoint middle = ring.center();
    const QPoint sides[] = {{middle.x(), ring.top() + 1},
                            {middle.x(), ring.bottom() - 1},
                            {ring.left() + 1, middle.y()},
                            {ring.right() - 1, middle.y()}};
    std::string problem;
    for (const QPoint& side : sides) {
      const QColor drawn = image.pixelColor(side);
      if (std::abs(drawn.red() - expected.red()) > 8 ||
          std::abs(drawn.green() - expected.green()) > 8 ||
          std::abs(drawn.blue() - expected.blue()) > 8) {
        problem += "at " + std::to_string(side.x()) + "," + std::to_string(side.y()) + " " +
                   drawn.name().toStdString() + " instead of " + expected.name().toStdString() +
                   "; ";
      }
    }
    return problem;
  }

  PanelTime time{"2026-03-14T12:00:00Z"};
  LinkSpy spy;
  KeyringJobs keyringJobs;
};

TEST_F(PanelKeyboardTest, TabReachesEveryControlOfEachPageInReadingOrder) {
  auto panel = openPanel();
  for (Vendor vendor : allCases<Vendor>()) {
    settings->set<Setting::selectedVendor>(vendor);
    for (const PanelPageRow& row : PanelPages::all()) {
      SCOPED_TRACE(rawString(vendor) + " " + std::string(rawValue(row.page)));
      panel->setPage(row.page);
      runAll();
      deliverPosted();
      checkTabWalk(*panel);
    }
    panel->setPage(PanelPage::main);
  }
}

TEST_F(PanelKeyboardTest, SpaceAndEnterPressTheFocusedControl) {
  auto panel = openPanel();
  // Space on the Claude tab selects Claude.
  ASSERT_TRUE(tabTo(panel->tabs()->buttons()[1]));
  press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  EXPECT_EQ(settings->get<Setting::selectedVendor>(), Vendor::claude);
  // Return on the settings button opens the settings page, Enter on the keypad leads back.
  ASSERT_TRUE(tabTo(panel->header()->settingsButton()));
  press(Qt::Key_Return);
  EXPECT_EQ(panel->page(), PanelPage::settings);
  ASSERT_EQ(QApplication::focusWidget(), panel->header()->settingsButton());
  press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(panel->page(), PanelPage::main);
  // A plain tile is no stop of Tab; the clickable one opens its source's detail page.
  for (KpiTile* tile : findShown<KpiTile>(panel->mainPage())) {
    EXPECT_EQ(tile->focusPolicy() == Qt::NoFocus, !tile->isClickable()) << tile->content().title.toStdString();
  }
  KpiTile* tokens = find<KpiTile>(find(panel->mainPage(), "claude"), "rightTile");
  ASSERT_NE(tokens, nullptr);
  ASSERT_TRUE(tokens->isClickable());
  ASSERT_TRUE(tabTo(tokens));
  press(Qt::Key_Return);
  EXPECT_EQ(panel->page(), PanelPage::tokenDetail);
  EXPECT_EQ(panel->tokenDetailSource(), ProviderKind::claude);
}

// The chart's columns are reached with the arrow keys and clicked with Space, as with the pointer.
TEST_F(PanelKeyboardTest, TheChartGoesFromColumnToColumnWithTheArrowKeys) {
  auto panel = openPanel();
  panel->openTokenDetail(ProviderKind::codex);
  runAll();
  deliverPosted();
  TokenBarChart* chart = findShown<TokenBarChart>(panel->pageContent()).value(0);
  ASSERT_NE(chart, nullptr);
  ASSERT_GT(chart->input().bars.size(), 2u);
  ASSERT_TRUE(tabTo(chart));
  EXPECT_EQ(chart->input().active, std::nullopt);
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  EXPECT_EQ(chart->input().active, 1);  // shown as under the pointer
  press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  press(Qt::Key_Left);
  EXPECT_EQ(chart->input().active, 0);
  // Leaving it, the clicked column stays selected.
  tab();
  EXPECT_EQ(chart->input().active, 1);
}

// The ring shows where a focus the keyboard moved is; the pointer neither moves the focus nor
// shows a ring.
TEST_F(PanelKeyboardTest, TheFocusRingShowsOnlyAfterTheKeyboardMovedTheFocus) {
  auto panel = openPanel();
  HoverButton* settingsButton = panel->header()->settingsButton();
  // The button and what stands round it, where the ring goes.
  const auto shot = [&] {
    const QRect place(settingsButton->mapTo(panel.get(), QPoint(0, 0)), settingsButton->size());
    return panel->grab(place.adjusted(-4, -4, 4, 4)).toImage();
  };
  const QImage unfocused = shot();

  // A click of the pointer on the refresh button.
  QWidget* before = QApplication::focusWidget();
  HoverButton* refresh = panel->header()->refreshButton();
  const QPointF inside(5, 5);
  QMouseEvent down(QEvent::MouseButtonPress, inside, refresh->mapToGlobal(inside), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(refresh, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, inside, refresh->mapToGlobal(inside), Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(refresh, &up);
  deliverPosted();
  EXPECT_TRUE(store->isRefreshing());  // the click went through
  runAll();
  EXPECT_EQ(QApplication::focusWidget(), before) << describe(QApplication::focusWidget());
  EXPECT_EQ(shot(), unfocused);

  ASSERT_TRUE(tabTo(settingsButton));
  const QImage ringed = shot();
  EXPECT_NE(ringed, unfocused);
  // The ring is in the theme's highlight: its focus ring colour, a pale blue in the dark look.
  const QColor edge = ringed.pixelColor(ringed.width() / 2, 0);
  EXPECT_GT(edge.blue(), edge.red()) << edge.name().toStdString();

  // Focus given by the code (as when the panel opens) shows none.
  panel->setFocus(Qt::OtherFocusReason);
  settingsButton->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), settingsButton);
  deliverPosted();
  EXPECT_EQ(shot(), unfocused);
}

// Every control that turns itself off while it works, pressed with Space in the popup and in the
// window: it keeps the focus and its ring, a screen reader hears it unavailable, another Space or
// Return does nothing, and once its work is done (the store's jobs run to their end: the test holds
// the clock) it still has the focus, and Tab leads on to the control after it. In the window, Tab
// to "立即刷新" and Space: when the refresh is over, the focus is still on "立即刷新".
TEST_F(PanelKeyboardTest, AControlThatIsBusyKeepsTheFocusAndItsRing) {
  enum class Part { header, page };
  struct Case {
    PanelPage page;
    Part part;
    const char* objectName;
    QString name;                                   // as a screen reader tells it
    std::function<void(MenuContentView&)> prepare;  // before Tab reaches it
    std::function<void()> finish;                   // the end of its work
  };
  const auto jobsRun = [this] { runAll(); };
  const auto keyTyped = [](MenuContentView& content) {
    auto* field = find<TextField>(content.pageContent(), "keyField");
    ASSERT_NE(field, nullptr);
    field->edit()->setText(QStringLiteral("sk-ant-admin01-x"));
  };
  const std::vector<Case> cases{
      {PanelPage::main, Part::header, "refresh", QStringLiteral("立即刷新"), {}, jobsRun},
      {PanelPage::diagnostics, Part::header, "refresh", QStringLiteral("重新体检"), {}, jobsRun},
      {PanelPage::diagnostics, Part::page, "rerun", QStringLiteral("重新体检"), {}, jobsRun},
      {PanelPage::diagnostics, Part::page, "probe", QStringLiteral("现场考它一题（防傻试金石）"), {}, jobsRun},
      {PanelPage::settings, Part::page, "testButton", QStringLiteral("测试通知"), {},
       [this] { notifier.answerTest(AlertTestResult::sent()); }},
      {PanelPage::settings, Part::page, "checkUpdate", QStringLiteral("检查更新"), {}, jobsRun},
      // Saved, the key leaves the field: nothing is left to save.
      {PanelPage::settings, Part::page, "saveKey", QStringLiteral("保存"), keyTyped, [this] { keyringJobs.runAll(); }},
  };
  for (const PanelWindow::Mode mode : {PanelWindow::Mode::popup, PanelWindow::Mode::window}) {
    startStore();  // each way round starts from the same state
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode == PanelWindow::Mode::popup ? "popup " : "window ") +
                   std::string(rawValue(c.page)) + " " + c.name.toStdString());
      auto* content = new MenuContentView(store.get(), settings.get());
      content->installPage(PanelPage::settings,
                           new SettingsPage(store.get(), settings.get(), fakeSettingsServices()));
      PanelWindow panel(content, mode);
      content->setPage(c.page);
      if (mode == PanelWindow::Mode::popup) {
        panel.present(QRect(100, 0, 24, 24));
      } else {
        panel.present();
      }
      activate(&panel);
      runAll();  // what the page starts by itself (the diagnostics page's first diagnosis)
      if (c.prepare) c.prepare(*content);
      QWidget* scope = c.part == Part::header ? static_cast<QWidget*>(content->header()) : content->pageContent();
      auto* control = find<HoverButton>(scope, c.objectName);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->accessibleName(), c.name);
      ASSERT_TRUE(control->isEnabled());
      ASSERT_TRUE(tabTo(control));

      press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
      EXPECT_FALSE(control->isEnabled()) << "busy";
      EXPECT_EQ(QApplication::focusWidget(), control) << describe(QApplication::focusWidget());
      EXPECT_TRUE(control->showsFocusRing());
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
      ASSERT_NE(accessible, nullptr);
      EXPECT_TRUE(accessible->state().disabled);
      EXPECT_TRUE(accessible->state().focused);
      const std::string work = pendingWork();
      press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
      press(Qt::Key_Return);
      EXPECT_EQ(pendingWork(), work);
      EXPECT_EQ(content->page(), c.page);

      c.finish();
      deliverPosted();
      EXPECT_EQ(QApplication::focusWidget(), control) << describe(QApplication::focusWidget());
      EXPECT_TRUE(control->showsFocusRing());
      const std::vector<QWidget*> stops = ReadingOrder::tabStops(content);
      const auto at = std::find(stops.begin(), stops.end(), control);
      if (at == stops.end()) {
        ADD_FAILURE() << "no longer a stop of Tab";
        continue;
      }
      tab();
      EXPECT_EQ(QApplication::focusWidget(), std::next(at) != stops.end() ? *std::next(at) : stops.front())
          << describe(QApplication::focusWidget());
      EXPECT_EQ(content->page(), c.page);
    }
  }
}

// The ring stands outside the control, so it crosses nothing the control draws (a chart's scale,
// a switch row's first letter and switch, a check box, a button's label), and it stands out from
// the fill it is drawn on, in both looks. A text field shows it too; its caret is its own.
TEST_F(PanelKeyboardTest, TheFocusRingStandsOutsideTheControlAndFromWhatItIsDrawnOn) {
  struct Case {
    const char* what;
    PanelPage page;
    std::function<QWidget*(MenuContentView&)> control;
    // The part that takes the focus and changes with it: a text field's line, with its caret.
    std::function<QWidget*(QWidget*)> ignored;
  };
  const auto inPage = [](const char* name) {
    return [name](MenuContentView& panel) { return find<QWidget>(panel.pageContent(), name); };
  };
  const std::vector<Case> cases{
      {"header button",
       PanelPage::main,
       [](MenuContentView& panel) -> QWidget* { return panel.header()->settingsButton(); },
       {}},
      {"primary button", PanelPage::diagnostics, inPage("rerun"), {}},
      {"chart",
       PanelPage::tokenDetail,
       [](MenuContentView& panel) -> QWidget* {
         return findShown<TokenBarChart>(panel.pageContent()).value(0);
       },
       {}},
      {"switch row",
       PanelPage::settings,
       [](MenuContentView& panel) -> QWidget* {
         return findShown<ToggleSwitch>(panel.pageContent()).value(0);
       },
       {}},
      {"check row", PanelPage::settings, inPage("source-codex"), {}},
      {"text field", PanelPage::settings, inPage("keyField"),
       [](QWidget* field) -> QWidget* { return static_cast<TextField*>(field)->edit(); }},
      // As wide as the page: the ring still has room on its sides.
      {"full-width button", PanelPage::settings, inPage("quit"), {}},
      {"full-width row",
       PanelPage::main,
       [](MenuContentView& panel) -> QWidget* {
         return panel.mainPage()->compactRow(ProviderKind::anthropicAPI);
       },
       {}},
  };
  // Claude's main page with the Admin API not configured: its compact row.
  cannedSnapshots[ProviderKind::anthropicAPI] = failed(
      ProviderKind::anthropicAPI, SnapshotState::notConfigured, "未填写 Admin API Key", clock.now);
  settings->set<Setting::selectedVendor>(Vendor::claude);
  store->refresh();
  runAll();
  auto panel = openPanel();
  panel->installPage(PanelPage::settings, new SettingsPage(store.get(), settings.get(), fakeSettingsServices()));
  for (const AppearanceMode look : {AppearanceMode::light, AppearanceMode::dark}) {
    settings->set<Setting::appearance>(look);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(look == AppearanceMode::light ? "light " : "dark ") + c.what);
      panel->setPage(c.page);
      runAll();
      panel->finishFadeIn();
      deliverPosted();
      QWidget* control = c.control(*panel);
      ASSERT_NE(control, nullptr);
      QWidget* taker = c.ignored ? c.ignored(control) : control;
      ASSERT_TRUE(tabTo(taker));  // scrolled into view
      panel->setFocus(Qt::OtherFocusReason);
      deliverPosted();
      const QRect place(control->mapTo(panel.get(), QPoint(0, 0)), control->size());
      const QRect around = place.adjusted(-8, -8, 8, 8);
      const QImage before = panel->grab(around).toImage();
      taker->setFocus(Qt::TabFocusReason);  // as Tab gives it
      deliverPosted();
      const QImage after = panel->grab(around).toImage();
      ASSERT_EQ(before.size(), after.size());

      // Nothing changes on the control itself.
      QRect ignored;
      if (c.ignored) ignored = QRect(c.ignored(control)->mapTo(panel.get(), QPoint(0, 0)), c.ignored(control)->size());
      int inside = 0;
      for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
          const QPoint at = around.topLeft() + QPoint(x, y);
          if (place.contains(at) && !ignored.contains(at) && before.pixel(x, y) != after.pixel(x, y)) ++inside;
        }
      }
      EXPECT_EQ(inside, 0) << "pixels of the control changed by the focus";
      // On each side the ring's line, 3 px out, stands out from what was there.
      const QPoint centre = place.center() - around.topLeft();
      const QPoint local = place.topLeft() - around.topLeft();
      const QPoint sides[] = {{centre.x(), local.y() - 3},
                              {centre.x(), local.y() + place.height() + 2},
                              {local.x() - 3, centre.y()},
                              {local.x() + place.width() + 2, centre.y()}};
      for (const QPoint& side : sides) {
        EXPECT_GE(contrastRatio(after.pixelColor(side), before.pixelColor(side)), 3.0)
            << "at " << side.x() << "," << side.y() << ": " << after.pixelColor(side).name().toStdString()
            << " on " << before.pixelColor(side).name().toStdString();
      }
      if (std::string_view(c.what) == "primary button") {
        renderToPng(panel.get(), look == AppearanceMode::light ? QStringLiteral("focus-rerun-light")
                                                               : QStringLiteral("focus-rerun-dark"));
      }
    }
  }
}

// The page shown is marked by the tint of its header button's fill; its outline is the hairline
// of every header button, so nothing but the focus ring looks like one.
TEST_F(PanelKeyboardTest, TheShownPagesHeaderButtonHasNoOutlineOfItsOwn) {
  auto panel = openPanel();
  for (const AppearanceMode look : {AppearanceMode::light, AppearanceMode::dark}) {
    settings->set<Setting::appearance>(look);
    for (const PanelPageRow& row : PanelPages::all()) {
      if (!row.button) continue;
      SCOPED_TRACE(std::string(look == AppearanceMode::light ? "light " : "dark ") + std::string(rawValue(row.page)));
      panel->setPage(row.page);
      runAll();
      deliverPosted();
      HeaderIconButton* shown = panel->header()->pageButton(row.page);
      const SurfaceLook plain = panel->header()->refreshButton()->currentLook();
      ASSERT_TRUE(shown->isActive());
      EXPECT_EQ(shown->currentLook().outline, plain.outline);
      EXPECT_NE(shown->currentLook().fill, plain.fill);
    }
  }
}

TEST_F(PanelKeyboardTest, EscapeClosesThePopup) {
  for (PanelPage page : {PanelPage::main, PanelPage::settings}) {
    SCOPED_TRACE(PanelHeader::title(page).toStdString());
    auto* content = new MenuContentView(store.get(), settings.get());
    PanelWindow popup(content, PanelWindow::Mode::popup);
    content->setPage(page);
    popup.present(QRect(100, 0, 24, 24));
    activate(&popup);
    ASSERT_TRUE(popup.isVisible());
    tab();  // from a control, which passes the key on
    ASSERT_TRUE(isLiveControl(QApplication::focusWidget(), content));
    press(Qt::Key_Escape);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(content->page(), page);
  }
}

TEST_F(PanelKeyboardTest, EscapeInTheWindowLeadsFromASubPageToTheMainPage) {
  auto* content = new MenuContentView(store.get(), settings.get());
  PanelWindow window(content, PanelWindow::Mode::window);
  window.present();
  activate(&window);
  for (const PanelPageRow& row : PanelPages::all()) {
    const PanelPage page = row.page;
    if (page == PanelPage::main) continue;
    SCOPED_TRACE(std::string(rawValue(page)));
    content->setPage(page);
    runAll();
    deliverPosted();
    // From a control, and on the settings page from a text field.
    QWidget* from = content->header()->refreshButton();
    if (page == PanelPage::settings) from = findShown<QLineEdit>(content->pageContent()).value(0);
    ASSERT_NE(from, nullptr);
    ASSERT_TRUE(tabTo(from));
    press(Qt::Key_Escape);
    EXPECT_EQ(content->page(), PanelPage::main);
  }
  // On the main page Escape leaves the window open.
  press(Qt::Key_Escape);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(content->page(), PanelPage::main);
}

// A screen reader asks a scroll area how many children it has, then for each child by its place,
// each in a call of its own while the app goes on between them. In a window as high as a 1024x600
// screen leaves it, the window's scroll bar comes and goes as the keyboard switches pages: a place
// the reader counted may be gone when it asks for it. It is no child then, and every child given
// is a live part of the area, whatever the pages shown before and after.
TEST_F(PanelKeyboardTest, AScrollAreaAskedForAChildItNoLongerHasAnswersNone) {
  // Memory handed out fresh is filled, so that a read past the end of a list shows as a crash
  // rather than as a null that happened to be there.
  mallopt(M_PERTURB, 0xa5);
  auto* content = new MenuContentView(store.get(), settings.get());
  auto window = openLowWindow(content);
  QScrollArea* scroll = window->scrollArea();
  ASSERT_NE(scroll, nullptr);
  // The scroll areas of the window, each with the number of children the reader counted.
  using Counted = std::vector<std::pair<QPointer<QAbstractScrollArea>, int>>;
  // What the reader is told of every scroll area of the window still there: each child given is a
  // live part of it, and a place past its end is none.
  const auto readEveryArea = [&](const Counted& counted) {
    for (const auto& [area, count] : counted) {
      if (area == nullptr) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(area);
      ASSERT_NE(accessible, nullptr);
      const int now = accessible->childCount();
      for (int place = 0; place < std::max(count, now) + 2; ++place) {
        SCOPED_TRACE(describe(area.data()) + " place " + std::to_string(place) + " of " +
                     std::to_string(now) + ", counted " + std::to_string(count));
        QAccessibleInterface* child = accessible->child(place);
        if (place >= now) {
          EXPECT_EQ(child, nullptr);
          continue;
        }
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(child->isValid());
        auto* part = qobject_cast<QWidget*>(child->object());
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->parentWidget(), area.data());
        EXPECT_EQ(accessible->indexOfChild(child), place);
      }
    }
  };
  const auto countEveryArea = [&] {
    Counted counted;
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
      if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(area))
        counted.emplace_back(area, accessible->childCount());
    }
    return counted;
  };
  // Every page opened from the main page by Return on its header button and left by Escape, twice
  // round: the reader counts before each key and asks after it.
  const auto barShows = [&] { return scroll->verticalScrollBar()->isVisible(); };
  std::set<bool> barSeen = {barShows()};
  for (int round = 0; round < 2; ++round) {
    for (const PanelPageRow& row : PanelPages::all()) {
      if (!row.button) continue;
      SCOPED_TRACE(std::string(rawValue(row.page)) + ", round " + std::to_string(round));
      ASSERT_TRUE(tabTo(content->header()->pageButton(row.page)));
      for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        const auto counted = countEveryArea();
        press(key);
        runAll();
        deliverPosted();
        barSeen.insert(barShows());
        readEveryArea(counted);
        if (HasFatalFailure()) return;
      }
      ASSERT_EQ(content->page(), PanelPage::main);
    }
  }
  EXPECT_EQ(barSeen, (std::set<bool>{false, true})) << "the window's bar never came and went";
}

// Back on the main page from a sub-page gone down in a low window, by keyboard or pointer: the
// main page shows from its top, header included, and the control that opened the sub-page has
// the focus again, in view.
TEST_F(PanelKeyboardTest, GoingBackShowsTheMainPageFromItsTopWithTheFocusOnItsOpener) {
  struct Opener {
    const char* what;
    PanelPage page;
    std::function<QWidget*(MenuContentView&)> control;
  };
  const Opener openers[] = {
      {"the header's settings button", PanelPage::settings,
       [](MenuContentView& panel) -> QWidget* { return panel.header()->settingsButton(); }},
      {"the token tile of Claude", PanelPage::tokenDetail,
       [](MenuContentView& panel) -> QWidget* {
         return find<KpiTile>(find(panel.mainPage(), "claude"), "rightTile");
       }},
  };
  struct Way {
    const char* what;
    bool inTheFooter;  // only on the pages whose footer leads back
    std::function<void(MenuContentView&)> back;
  };
  const Way ways[] = {
      {"Escape", false, [](MenuContentView&) { press(Qt::Key_Escape); }},
      {"Space on the footer's 返回额度面板", true,
       [](MenuContentView& panel) {
         ASSERT_TRUE(tabTo(panel.footer()->backButton()));
         press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
       }},
      {"a click on the header's way back", false,
       [](MenuContentView& panel) {
         HoverButton* back = panel.header()->pageButton(panel.page());
         if (back == nullptr) back = panel.header()->backButton();
         back->click();
         deliverPosted();
       }},
  };
  settings->set<Setting::selectedVendor>(Vendor::claude);
  auto* content = new MenuContentView(store.get(), settings.get());
  auto window = openLowWindow(content);
  QScrollBar* windowBar = window->scrollArea()->verticalScrollBar();
  for (const Opener& opener : openers) {
    for (const Way& way : ways) {
      if (way.inTheFooter && PanelPages::of(opener.page).footer != FooterLead::back) continue;
      SCOPED_TRACE(std::string(opener.what) + ", back by " + way.what);
      ASSERT_EQ(content->page(), PanelPage::main);
      QWidget* control = opener.control(*content);
      ASSERT_NE(control, nullptr);
      ASSERT_TRUE(tabTo(control));
      press(Qt::Key_Return);
      ASSERT_EQ(content->page(), opener.page);
      runAll();
      deliverPosted();
      // Down the sub-page until the window has scrolled.
      for (int i = 0; i < 60 && windowBar->value() < 100; ++i) tab();
      ASSERT_GE(windowBar->value(), 100) << "the window never scrolled";

      way.back(*content);
      ASSERT_EQ(content->page(), PanelPage::main);
      EXPECT_EQ(windowBar->value(), 0);
      EXPECT_EQ(content->pageArea()->verticalScrollBar()->value(), 0);
      EXPECT_TRUE(inView(content->header(), *window));
      EXPECT_EQ(QApplication::focusWidget(), control) << describe(QApplication::focusWidget());
      EXPECT_TRUE(inView(control, *window)) << describe(control);
    }
  }
  // By the pointer alone, no control holding the focus: the wheel goes down the settings page, a
  // click on the gear leads back.
  content->setFocus(Qt::OtherFocusReason);
  content->header()->settingsButton()->click();
  deliverPosted();
  windowBar->setValue(windowBar->maximum());
  ASSERT_GE(windowBar->value(), 100);
  content->header()->settingsButton()->click();
  deliverPosted();
  ASSERT_EQ(content->page(), PanelPage::main);
  EXPECT_EQ(windowBar->value(), 0);
  EXPECT_TRUE(inView(content->header(), *window));
}

// The pages a control of the main page opens, entered by the keyboard and left by each way back, in
// a window as high as a 1024x600 screen leaves it with a frame: the page's own first control takes
// the focus with its ring (never an unnamed part of the page); back on the main page, shown from
// its top, the opener has the focus again, with its ring, inside the window's visible part. So
// also when the page left was gone down, or the focus was on another of its controls.
TEST_F(PanelKeyboardTest,
       AControlOfTheMainPageThatOpensAPageHasTheFocusWithItsRingAgainOnTheWayBack) {
  struct Opener {
    const char* what;
    Vendor vendor;  // whose main page shows it
    PanelPage page;
    std::function<QWidget*(MenuContentView&)> control;
  };
  const Opener openers[] = {
      {"今日明细 of Codex", Vendor::gpt, PanelPage::tokenDetail,
       [](MenuContentView& panel) -> QWidget* {
         return find<HoverButton>(find(panel.mainPage(), "codex"), "breakdown");
       }},
      {"今日 Token of Claude", Vendor::claude, PanelPage::tokenDetail,
       [](MenuContentView& panel) -> QWidget* {
         return find<KpiTile>(find(panel.mainPage(), "claude"), "rightTile");
       }},
      {"今日 Token of the Admin API, low on the page", Vendor::claude, PanelPage::tokenDetail,
       [](MenuContentView& panel) -> QWidget* {
         return find<KpiTile>(find(panel.mainPage(), "anthropicAPI"), "rightTile");
       }},
      {"阈值 of the low quota banner", Vendor::gpt, PanelPage::settings,
       [](MenuContentView& panel) -> QWidget* {
         return find<HoverButton>(panel.mainPage(), "threshold");
       }},
  };
  struct Way {
    const char* what;
    bool inTheFooter;  // only on the pages whose footer leads back
    std::function<void(MenuContentView&)> back;
  };
  // Tab down the page, as far as it goes.
  const auto downThePage = [](MenuContentView& panel) {
    for (int i = 0; i < 12 && panel.pageContent()->isAncestorOf(QApplication::focusWidget()); ++i)
      tab();
    backtab();
    ASSERT_TRUE(panel.pageContent()->isAncestorOf(QApplication::focusWidget()))
        << describe(QApplication::focusWidget());
  };
  const Way ways[] = {
      {"Escape", false, [](MenuContentView&) { press(Qt::Key_Escape); }},
      {"Escape from further down the page", false,
       [&](MenuContentView& panel) {
         downThePage(panel);
         press(Qt::Key_Escape);
       }},
      {"Space on the footer's 返回额度面板", true,
       [](MenuContentView& panel) {
         ASSERT_TRUE(tabTo(panel.footer()->backButton()));
         press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
       }},
      {"Return on the header's way back", false,
       [](MenuContentView& panel) {
         HoverButton* back = panel.header()->pageButton(panel.page());
         if (back == nullptr) back = panel.header()->backButton();
         ASSERT_TRUE(tabTo(back));
         press(Qt::Key_Return);
       }},
      {"a click on the header's way back", false,
       [&](MenuContentView& panel) {
         downThePage(panel);
         HoverButton* back = panel.header()->pageButton(panel.page());
         if (back == nullptr) back = panel.header()->backButton();
         back->click();
         deliverPosted();
       }},
  };
  // Codex's five-hour window nearly spent: its card shows the low quota banner.
  cannedSnapshots[ProviderKind::codex].windows[0].usedPercent = 96;
  store->refresh();
  runAll();
  auto* content = new MenuContentView(store.get(), settings.get());
  content->installPage(PanelPage::settings,
                       new SettingsPage(store.get(), settings.get(), fakeSettingsServices()));
  auto window = openLowWindow(content);
  const auto settle = [&] {
    runAll();
    content->finishFadeIn();
    deliverPosted();
  };
  for (const Opener& opener : openers) {
    for (const Way& way : ways) {
      if (way.inTheFooter && PanelPages::of(opener.page).footer != FooterLead::back) continue;
      SCOPED_TRACE(std::string(opener.what) + ", back by " + way.what);
      settings->set<Setting::selectedVendor>(opener.vendor);
      settle();
      ASSERT_EQ(content->page(), PanelPage::main);
      QWidget* control = opener.control(*content);
      ASSERT_NE(control, nullptr);
      ASSERT_TRUE(tabTo(control));
      press(Qt::Key_Return);
      settle();
      ASSERT_EQ(content->page(), opener.page);
      QWidget* entered = QApplication::focusWidget();
      ASSERT_NE(entered, nullptr);
      EXPECT_TRUE(content->pageContent()->isAncestorOf(entered) ||
                  content->header()->isAncestorOf(entered))
          << describe(entered);
      EXPECT_TRUE(isLiveControl(entered, content)) << describe(entered);
      EXPECT_FALSE(entered->accessibleName().isEmpty()) << describe(entered);
      EXPECT_TRUE(inView(entered, *window)) << describe(entered);
      EXPECT_EQ(ringProblem(*window, *content), "") << "entering";

      way.back(*content);
      settle();
      ASSERT_EQ(content->page(), PanelPage::main);
      EXPECT_EQ(content->pageArea()->verticalScrollBar()->value(), 0);
      EXPECT_EQ(QApplication::focusWidget(), control) << describe(QApplication::focusWidget());
      EXPECT_TRUE(inView(control, *window)) << describe(control);
      EXPECT_EQ(ringProblem(*window, *content), "") << "back";
      content->setFocus(Qt::OtherFocusReason);  // the next opener is reached from the top
      window->scrollArea()->verticalScrollBar()->setValue(0);
    }
  }
}

// The live probe's result makes its card taller and pushes the button that started it (now
// "换一道新题重测", still focused) down, past where Tab had scrolled it to: in a window as high as
// a 1366x768 screen leaves it, the button is brought back into view, with its ring.
TEST_F(PanelKeyboardTest, AFocusedControlThatTheLayoutMovesOutOfViewIsBroughtBack) {
  cannedProbes[Vendor::gpt] = probeResult(Vendor::gpt, ProbeOutcome::slow, clock.now);
  diagnosisOutcome = [](const DiagnosisCall& call) {
    DegradationDiagnostics::DiagnosisRunResult result;
    result.report = diagnosisReport(call.vendor, ReportQuality::degraded, call.now);
    return result;
  };
  auto* content = new MenuContentView(store.get(), settings.get());
  auto window = openLowWindow(content, 768);
  content->setPage(PanelPage::diagnostics);
  runAll();
  content->finishFadeIn();
  deliverPosted();
  auto* probe = find<HoverButton>(content->pageContent(), "probe");
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(tabTo(probe));
  QScrollBar* windowBar = window->scrollArea()->verticalScrollBar();
  ASSERT_TRUE(inView(probe, *window));

  press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  const int before = probe->mapTo(content->pageContent(), QPoint(0, 0)).y();
  runAll();
  content->finishFadeIn();
  deliverPosted();
  ASSERT_EQ(LiveProbeCard::state(content->findChild<LiveProbeCard*>()->input()),
            LiveProbeCard::State::result);
  EXPECT_EQ(probe->accessibleName(), QStringLiteral("换一道新题重测"));
  ASSERT_GT(probe->mapTo(content->pageContent(), QPoint(0, 0)).y(), before)
      << "the result did not push the button down";
  EXPECT_EQ(QApplication::focusWidget(), probe) << describe(QApplication::focusWidget());
  EXPECT_TRUE(inView(probe, *window)) << windowBar->value() << " of " << windowBar->maximum();
  EXPECT_EQ(ringProblem(*window, *content), "");
}

// What the window shows after Escape from a settings page gone down, in both looks.
TEST_F(PanelKeyboardTest, RendersTheMainPageAfterEscapeFromAScrolledSubPage) {
  auto* content = new MenuContentView(store.get(), settings.get());
  auto window = openLowWindow(content);
  for (const bool dark : {true, false}) {
    DesktopColorScheme::shared().overrideDark(dark);
    ASSERT_TRUE(tabTo(content->header()->settingsButton()));
    press(Qt::Key_Return);
    deliverPosted();
    for (int i = 0; i < 60 && window->scrollArea()->verticalScrollBar()->value() < 100; ++i) tab();
    press(Qt::Key_Escape);
    content->finishFadeIn();
    deliverPosted();
    ASSERT_EQ(content->page(), PanelPage::main);
    const QString dir = QStringLiteral(METERLY_TEST_OUTPUT_DIR) + QStringLiteral("/panel");
    QDir().mkpath(dir);
    const QString name = QStringLiteral("window-1024x600-back-from-settings-%1.png")
                             .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    EXPECT_TRUE(window->grab().save(dir + QLatin1Char('/') + name)) << name.toStdString();
  }
}

// A focus that comes back to a control out of sight (the window made active again after the
// user scrolled it) brings the control into view.
TEST_F(PanelKeyboardTest, TheFocusGivenBackToTheWindowIsScrolledIntoView) {
  auto* content = new MenuContentView(store.get(), settings.get());
  auto window = openLowWindow(content);
  QScrollBar* windowBar = window->scrollArea()->verticalScrollBar();
  ASSERT_GT(windowBar->maximum(), 0);
  backtab();  // the footer's last control, at the bottom
  QWidget* focused = QApplication::focusWidget();
  ASSERT_TRUE(content->footer()->isAncestorOf(focused)) << describe(focused);
  ASSERT_TRUE(inView(focused, *window));

  QWidget elsewhere;
  elsewhere.show();
  activate(&elsewhere);
  windowBar->setValue(0);  // the wheel, up to the header
  ASSERT_FALSE(inView(focused, *window));
  activate(window.get());
  ASSERT_EQ(QApplication::focusWidget(), focused);
  EXPECT_TRUE(inView(focused, *window)) << windowBar->value() << " of " << windowBar->maximum();
}

// In the window the whole panel scrolls: the window follows the focus too.
TEST_F(PanelKeyboardTest, TheWindowScrollsToTheFocusedControl) {
  auto* content = new MenuContentView(store.get(), settings.get());
  PanelWindow window(content, PanelWindow::Mode::window);
  window.present();
  deliverPosted();
  // Made low by the user, through the window system.
  window.windowHandle()->resize(window.width(), 260);
  deliverPosted();
  ASSERT_EQ(window.height(), 260);
  activate(&window);
  deliverPosted();
  ASSERT_NE(window.scrollArea(), nullptr);
  ASSERT_GT(window.scrollArea()->verticalScrollBar()->maximum(), 0);
  backtab();  // from the panel itself to the last control: the footer's
  QWidget* focused = QApplication::focusWidget();
  ASSERT_TRUE(content->footer()->isAncestorOf(focused)) << describe(focused);
  const QRect inView = placeIn(focused, window.scrollArea()->viewport());
  EXPECT_TRUE(window.scrollArea()->viewport()->rect().contains(inView));
}

}  // namespace
}  // namespace meterly::test
