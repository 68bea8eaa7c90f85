#include <QGuiApplication>
#include <QScreen>
#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

#include "PanelTestSupport.h"
#include "StoreFixture.h"
#include "app/MenuContentView.h"
#include "app/PanelWindow.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/PanelFooter.h"

namespace meterly::test {
namespace {

class PanelPlacementTest : public StoreFixture {
 protected:
  void SetUp() override {
    DesktopColorScheme::shared().overrideDark(true);
    makeStore();
  }
  void TearDown() override { DesktopColorScheme::shared().overrideDark(std::nullopt); }

  static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(PanelPlacementTest, TheWindowFitsTheScreenWithItsFrameAndShrinksAndScrolls) {
  const QRect area = screenArea();
  auto* content = new MenuContentView(store.get(), settings.get());
  content->setPage(PanelPage::settings);
  // As the whole panel is on a screen of 1366 by 768: taller than the screen.
  content->setMinimumHeight(area.height() + 100);
  PanelWindow window(content, PanelWindow::Mode::window);
  window.present();
  deliverPosted();
  ASSERT_TRUE(window.isVisible());
  EXPECT_TRUE(area.contains(window.frameGeometry()))
      << window.frameGeometry().y() << "+" << window.frameGeometry().height() << " on " << area.height()
      << " inner " << window.geometry().y() << "+" << window.height();
  // Once its frame is known the window takes the screen's whole height with it.
  const QMargins frame = window.windowHandle()->frameMargins();
  EXPECT_EQ(window.height(), area.height() - frame.top() - frame.bottom());
  // The whole content is there to scroll to, and only up and down.
  ASSERT_NE(window.scrollArea(), nullptr);
  EXPECT_EQ(window.scrollArea()->widget(), content);
  EXPECT_GT(window.scrollArea()->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(window.scrollArea()->horizontalScrollBar()->maximum(), 0);

  // The user can make it much lower (the window system resizes it); a page change then keeps the
  // size the user gave it.
  EXPECT_LE(window.minimumSizeHint().height(), 200);
  window.windowHandle()->resize(window.width(), 260);
  deliverPosted();
  EXPECT_EQ(window.height(), 260);
  content->setPage(PanelPage::main);
  deliverPosted();
  content->setPage(PanelPage::settings);
  deliverPosted();
  EXPECT_EQ(window.height(), 260);
}

// A window the user makes taller than the panel: the panel keeps its own spacing, header, tabs,
// page and footer where they stand in a window of its own height, and the room is left below it.
TEST_F(PanelPlacementTest, AWindowTallerThanThePanelLeavesTheRoomBelowIt) {
  auto* content = new MenuContentView(store.get(), settings.get());
  PanelWindow window(content, PanelWindow::Mode::window);
  window.present();
  deliverPosted();
  const auto places = [content] {
    std::vector<int> tops;
    for (const char* name : {"header", "tabs", "pages", "rule", "footer"}) {
      auto* part = content->findChild<QWidget*>(QString::fromLatin1(name));
      tops.push_back(part != nullptr && part->isVisible() ? part->y() : -1);
    }
    return tops;
  };
  const std::vector<int> natural = places();
  const int footerBottom = content->footer()->geometry().bottom();
  ASSERT_LE(footerBottom, window.height());
  window.windowHandle()->resize(window.width(), window.height() + 300);
  deliverPosted();
  ASSERT_GE(content->height(), footerBottom + 300);
  EXPECT_EQ(places(), natural);
  EXPECT_EQ(content->footer()->geometry().bottom(), footerBottom);
}

TEST_F(PanelPlacementTest, APopupAboveTheTrayStaysAtTheIconWhenItsPageGetsShorter) {
  auto* content = new MenuContentView(store.get(), settings.get());
  PanelWindow popup(content, PanelWindow::Mode::popup);
  const QRect area = screenArea();
  const QRect icon(area.right() - 40, area.bottom() - 23, 24, 24);  // a tray at the bottom
  popup.present(icon);
  deliverPosted();
  ASSERT_TRUE(popup.isVisible());
  const int gap = icon.top() - popup.geometry().bottom();
  EXPECT_GT(gap, 0);
  EXPECT_LE(gap, 8);

  // A taller page: the popup grows upwards and stays on the screen.
  const int shortHeight = popup.height();
  content->setPage(PanelPage::settings);
  deliverPosted();
  ASSERT_GT(popup.height(), shortHeight);
  EXPECT_TRUE(area.contains(popup.geometry()));

  // Back to the shorter page: it shrinks towards the icon, not away from it.
  content->setPage(PanelPage::main);
  deliverPosted();
  EXPECT_EQ(popup.height(), shortHeight);
  EXPECT_EQ(icon.top() - popup.geometry().bottom(), gap);
}

TEST_F(PanelPlacementTest, BringingThePanelForwardOpensItAtTheIconAndNeverClosesIt) {
  auto* content = new MenuContentView(store.get(), settings.get());
  PanelWindow popup(content, PanelWindow::Mode::popup);
  const QRect area = screenArea();
  const QRect icon(area.left() + 10, area.top(), 24, 24);  // the pointer is elsewhere
  QCursor::setPos(area.center());
  popup.bringForward(icon);
  deliverPosted();
  ASSERT_TRUE(popup.isVisible());
  EXPECT_GE(popup.y(), icon.bottom());
  EXPECT_LE(popup.x(), icon.right());
  EXPECT_LT(popup.y(), icon.bottom() + 10);
  popup.bringForward(icon);  // a second notification clicked: still open
  deliverPosted();
  EXPECT_TRUE(popup.isVisible());
}

}  // namespace
}  // namespace meterly::test
