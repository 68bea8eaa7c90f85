#include <QGuiApplication>
#include <QScreen>
#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "StoreFixture.h"
#include "app/MenuContentView.h"
#include "app/PanelWindow.h"
#include "app/platform/DesktopColorScheme.h"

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
  auto* content = new MenuContentView(store.get(), settings.get());
  content->reportHeight(MenuContentView::maxHeight);  // a page taller than the screen leaves room for
  PanelWindow window(content, PanelWindow::Mode::window);
  ASSERT_GT(content->sizeHint().height(), screenArea().height());
  window.present();
  deliverPosted();
  ASSERT_TRUE(window.isVisible());
  const QRect area = screenArea();
  EXPECT_TRUE(area.contains(window.frameGeometry()))
      << window.frameGeometry().y() << "+" << window.frameGeometry().height() << " on " << area.height();
  // Before the frame is known a title bar's room is kept: the window is lower than the screen by it.
  EXPECT_LE(window.height(), area.height() - PanelWindow::frameAllowance.top() - PanelWindow::frameAllowance.bottom());
  // The whole content is there to scroll to.
  ASSERT_NE(window.scrollArea(), nullptr);
  EXPECT_EQ(window.scrollArea()->widget(), content);
  EXPECT_GT(window.scrollArea()->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(window.scrollArea()->horizontalScrollBar()->maximum(), 0);

  // The user can make it much lower; a page change then keeps the size the user gave it.
  EXPECT_LE(window.minimumSizeHint().height(), 200);
  window.resize(window.width(), 260);
  deliverPosted();
  EXPECT_EQ(window.height(), 260);
  content->reportHeight(MenuContentView::minHeight);
  deliverPosted();
  content->reportHeight(MenuContentView::maxHeight);
  deliverPosted();
  EXPECT_EQ(window.height(), 260);
}

TEST_F(PanelPlacementTest, APopupAboveTheTrayStaysAtTheIconWhenItsPageGetsShorterOrTaller) {
  auto* content = new MenuContentView(store.get(), settings.get());
  content->reportHeight(500);
  PanelWindow popup(content, PanelWindow::Mode::popup);
  const QRect area = screenArea();
  const QRect icon(area.right() - 40, area.bottom() - 23, 24, 24);  // a tray at the bottom
  popup.present(icon);
  deliverPosted();
  ASSERT_TRUE(popup.isVisible());
  const int gap = icon.top() - popup.geometry().bottom();
  EXPECT_GT(gap, 0);
  EXPECT_LE(gap, 8);
  for (int height : {MenuContentView::minHeight, 300, 420, MenuContentView::minHeight}) {
    SCOPED_TRACE(height);
    const int before = popup.height();
    content->reportHeight(height);  // what a switch to a page of that height reports
    deliverPosted();
    EXPECT_NE(popup.height(), before);
    EXPECT_EQ(icon.top() - popup.geometry().bottom(), gap);
    EXPECT_TRUE(area.contains(popup.geometry()));
  }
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
