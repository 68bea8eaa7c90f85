#include <QProcess>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/QtTestApp.h"
#include "app/platform/SingleInstance.h"
#include "app/platform/TrayWatcher.h"
#include "FakeTrayHost.h"
#include "GuiProcess.h"
#include "TestDisplay.h"

namespace meterly::test {
namespace {

TEST(TrayWatcherTest, ATrayHostThatComesLaterIsSeen) {
  struct Case {
    const char* name;
    bool hostAtOnce;  // the watcher comes with its host, or the host registers a moment later
  };
  for (const Case& c : {Case{"watcher with its host", true}, Case{"host after the watcher", false}}) {
    SCOPED_TRACE(c.name);
    TrayWatcher watcher;
    EXPECT_FALSE(watcher.trayPresent());
    auto appeared = countSignals(&watcher, &TrayWatcher::trayAppeared);
    watcher.start();

    FakeTrayHost host;
    ASSERT_TRUE(host.appear(c.hostAtOnce));
    if (!c.hostAtOnce) {
      // A watcher without a host is no tray yet (Qt would not show an icon in it).
      ASSERT_TRUE(spinUntil([] { return busNameOwned(QStringLiteral("org.kde.StatusNotifierWatcher")); }));
      EXPECT_FALSE(watcher.statusNotifierHostPresent());
      EXPECT_EQ(*appeared, 0);
      host.hostRegisters();
    }
    EXPECT_TRUE(spinUntil([&] { return *appeared > 0; }));
    EXPECT_TRUE(watcher.trayPresent());
    watcher.stop();
  }
  EXPECT_TRUE(spinUntil([] { return !busNameOwned(QStringLiteral("org.kde.StatusNotifierWatcher")); }));
}

// The tray program on X11 (where Qt's tray backend talks to a StatusNotifierWatcher or an XEmbed
// tray manager; the offscreen platform has no tray at all), started on a desktop without a tray:
// it runs as a window.
class TrayLateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (display.name().isEmpty()) GTEST_SKIP() << "Xvfb is not installed or does not start";
    gui = std::make_unique<GuiProcess>(home, QStringLiteral("xcb"), display.name());
    ASSERT_TRUE(gui->start());
    ASSERT_TRUE(gui->saidOnStderr(QStringLiteral("the panel is a window until a tray appears"), 30000))
        << gui->errors().toStdString();
  }

  // Whether it has moved into the tray.
  bool movedIntoTheTray() {
    return gui->saidOnStderr(QStringLiteral("a tray has appeared: Meterly moved into it"));
  }

  TestDisplay display;
  TempHome home;
  std::unique_ptr<GuiProcess> gui;
};

TEST_F(TrayLateTest, AStatusNotifierHostThatStartsLaterIsMovedInto) {
  FakeTrayHost host;
  ASSERT_TRUE(host.appear(true));
  // Its icon is registered with the tray, and the window has given way to it.
  EXPECT_TRUE(spinUntil([&] { return !host.items().isEmpty(); }, 20000)) << gui->errors().toStdString();
  EXPECT_TRUE(movedIntoTheTray()) << gui->errors().toStdString();
}

// An XEmbed tray manager as far as finding one goes: an X client that owns the tray selection of
// screen 0.
class FakeXEmbedTray {
 public:
  explicit FakeXEmbedTray(const QString& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.toLatin1().constData(), &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (atom == nullptr) return;
    xcb_set_selection_owner(connection_, window, atom->atom, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atom->atom), nullptr);
    owns_ = owner != nullptr && owner->owner == window;
    std::free(owner);
    std::free(atom);
  }
  ~FakeXEmbedTray() { xcb_disconnect(connection_); }
  FakeXEmbedTray(const FakeXEmbedTray&) = delete;
  FakeXEmbedTray& operator=(const FakeXEmbedTray&) = delete;

  bool ownsSelection() const { return owns_; }

 private:
  xcb_connection_t* connection_ = nullptr;
  bool owns_ = false;
};

TEST_F(TrayLateTest, AnXEmbedTrayThatStartsLaterIsMovedInto) {
  FakeXEmbedTray tray(display.name());
  ASSERT_TRUE(tray.ownsSelection());
  EXPECT_TRUE(movedIntoTheTray()) << gui->errors().toStdString();
}

}  // namespace
}  // namespace meterly::test
