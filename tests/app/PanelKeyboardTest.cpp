// The panel driven from the keyboard alone: Tab and Shift+Tab through every control of the page
// shown, Space and Enter to press one, Escape to leave.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "StoreFixture.h"
#include "app/MenuContentView.h"
#include "app/PanelWindow.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/KpiTiles.h"
#include "app/views/PanelFooter.h"
#include "app/views/PanelHeader.h"
#include "app/views/PanelPages.h"
#include "app/views/VendorMainPage.h"
#include "app/views/VendorTabs.h"
#include "app/views/kit/HoverButton.h"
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
    makeStore();
    cannedSnapshots = fullSnapshots(clock.now);
    store->refresh();
    runAll();
  }
  void TearDown() override { DesktopColorScheme::shared().overrideDark(std::nullopt); }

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

  PanelTime time{"2026-03-14T12:00:00Z"};
  LinkSpy spy;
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
  const QImage unfocused = settingsButton->grab().toImage();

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
  EXPECT_EQ(settingsButton->grab().toImage(), unfocused);

  ASSERT_TRUE(tabTo(settingsButton));
  const QImage ringed = settingsButton->grab().toImage();
  EXPECT_NE(ringed, unfocused);
  // The ring is in the theme's highlight: the info colour.
  const QColor edge = ringed.pixelColor(ringed.width() / 2, 0);
  EXPECT_GT(edge.blue(), edge.red()) << edge.name().toStdString();

  // Focus given by the code (as when the panel opens) shows none.
  panel->setFocus(Qt::OtherFocusReason);
  settingsButton->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), settingsButton);
  deliverPosted();
  EXPECT_EQ(settingsButton->grab().toImage(), unfocused);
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
