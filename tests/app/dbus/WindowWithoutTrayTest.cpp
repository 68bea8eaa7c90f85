#include <QAbstractButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ChildTest.h"
#include "TestDisplay.h"
#include "app/MenuContentView.h"
#include "app/MeterlyApp.h"
#include "app/PanelWindow.h"
#include "app/QtTestApp.h"
#include "app/UsageStore.h"
#include "providers/codex/CodexFixtures.h"
#include "support/LoopbackServer.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly::test {
namespace {

// Every control of the window's page lies across the window's visible width, the header's
// controls wholly inside the window, and the window with its frame on the screen's free area.
void expectEveryControlInside(PanelWindow& window) {
  QWidget* viewport = window.scrollArea()->viewport();
  const QRect visible = viewport->rect();
  const QRect area = window.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window.frameGeometry()))
      << "window " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
      << window.frameGeometry().width() << "x" << window.frameGeometry().height();
  EXPECT_EQ(window.scrollArea()->horizontalScrollBar()->maximum(), 0);

  QWidget* header = window.content()->findChild<QWidget*>(QStringLiteral("header"));
  ASSERT_NE(header, nullptr);
  for (const char* name : {"refresh", "settings"}) {
    auto* button = header->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(button->isVisible()) << name;
  }
  int checked = 0;
  for (QAbstractButton* control : window.content()->findChildren<QAbstractButton*>()) {
    if (!control->isVisibleTo(&window)) continue;
    ++checked;
    const QRect rect(control->mapTo(viewport, QPoint(0, 0)), control->size());
    const std::string label = control->objectName().toStdString() + " at " + std::to_string(rect.x()) +
                              "+" + std::to_string(rect.width()) + " in " + std::to_string(visible.width());
    EXPECT_GE(rect.left(), visible.left()) << label;
    EXPECT_LE(rect.right(), visible.right()) << label;
    if (header->isAncestorOf(control)) {
      EXPECT_TRUE(visible.contains(rect)) << label;
    }
  }
  EXPECT_GT(checked, 3);
}

// The height the window takes while it follows its content: the content's, up to the screen's
// free area less the frame.
int followedHeight(PanelWindow& window) {
  const QMargins frame = window.windowHandle()->frameMargins();
  const int room = window.screen()->availableGeometry().height() - frame.top() - frame.bottom();
  return std::min(window.content()->sizeHint().height(), room);
}

// Resizes the window from another X client, as a window manager does for the user.
void resizeFromOutside(const QWindow& window, int width, int height) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection), 0);
  const uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  xcb_configure_window(connection, static_cast<xcb_window_t>(window.winId()),
                       XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  // Once the answer to a later request is back, the server has made the change.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_disconnect(connection);
}

// The app itself, as main() makes it, on a display without a tray: the usage answer waits until
// the window has been looked at, so that it comes after the first showing.
TEST(WindowWithoutTrayChild, FollowsItsContentUntilTheUserSizesIt) {
  if (!inChildTest()) GTEST_SKIP() << childOnly;
  // The app's platform thread runs from the start here, so the temporary home comes from the
  // parent test through this process's start (TestEnvironment.h).
  const std::string home = std::getenv("HOME");
  const Date now{std::floor(Date::now().seconds)};
  std::filesystem::create_directories(home + "/.codex");
  writeWholeFile(home + "/.codex/auth.json",
                 codex::authFile(codex::unsignedJwt(codex::loginClaims("plus", "dev@example.com",
                                                                       DateUtil::iso8601UTC(now + 20 * 86400.0))),
                                 codex::unsignedJwt({{"exp", now.seconds + 86400}})),
                 0600);
  LoopbackServer server;
  std::atomic<bool> answer{false};
  server.handle("GET", "/backend-api/wham/usage", [&answer](const RecordedRequest&) {
    for (int i = 0; i < 3000 && !answer; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return CannedResponse::json(codex::usageAnswer());
  });
  writeWholeFile(std::getenv("METERLY_ENDPOINTS"),
                 unreachableEndpoints({{"chatgptBackend", server.origin()}}), 0600);

  MeterlyApp app;
  ASSERT_FALSE(app.hasTray());
  PanelWindow& window = app.panel();
  ASSERT_TRUE(spinUntil([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }, 20000));
  deliverPosted();
  {
    SCOPED_TRACE("before any data");
    expectEveryControlInside(window);
  }
  const int before = window.height();

  // The answer comes: the main page grows, and the window with it.
  answer = true;
  ASSERT_TRUE(spinUntil([&] { return app.store().snapshots().contains(ProviderKind::codex) && !app.store().isRefreshing(); }, 30000));
  ASSERT_TRUE(spinUntil([&] { return window.height() == followedHeight(window); }, 5000))
      << window.height() << " for " << followedHeight(window);
  EXPECT_GT(window.height(), before);
  {
    SCOPED_TRACE("with data");
    expectEveryControlInside(window);
  }

  // The user makes it lower; a taller page then keeps the user's size.
  const QSize userSize(window.width() + 20, 300);
  resizeFromOutside(*window.windowHandle(), userSize.width(), userSize.height());
  ASSERT_TRUE(spinUntil([&] { return window.size() == userSize; }, 5000)) << window.height();
  auto* content = qobject_cast<MenuContentView*>(window.content());
  ASSERT_NE(content, nullptr);
  content->setPage(PanelPage::settings);
  deliverPosted();
  deliverPosted();
  EXPECT_GT(followedHeight(window), userSize.height());
  EXPECT_EQ(window.size(), userSize);
}

// Without a tray (GNOME as installed) the panel is a window; on a low, a small and a taller screen it
// shows every control of the main page, before and after data comes.
TEST(WindowWithoutTrayTest, EveryControlOfTheMainPageIsInsideTheWindowOnCommonScreens) {
  for (const char* screen : {"1024x600", "1366x768", "1280x1024"}) {
    SCOPED_TRACE(screen);
    TestDisplay display{QString::fromLatin1(screen)};
    if (display.name().isEmpty()) GTEST_SKIP() << "Xvfb is not installed or does not start";
    // The child's temporary home, given through its environment: its own would be set while
    // its platform thread runs.
    const std::string home = makeTempFolder("meterly-home");
    std::filesystem::create_directories(home + "/.config");
    const Shell::Result run = runChildTest("WindowWithoutTrayChild.FollowsItsContentUntilTheUserSizesIt",
                                           childHome(home, {{"QT_QPA_PLATFORM", "xcb"},
                                                            {"DISPLAY", display.name().toStdString()},
                                                            {"WAYLAND_DISPLAY", ""}}));
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    EXPECT_TRUE(childPassed(run)) << run.stdoutText << run.stderrText;
  }
}

}  // namespace
}  // namespace meterly::test
