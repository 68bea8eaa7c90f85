/*
 * Tests that the colour-scheme watcher follows a fake desktop portal on the session bus. It takes
 * the preference from its first Read and turns on each SettingChanged for the appearance colour
 * scheme, and no other key. In the app, the panel's theme and the tray icon's ink switch in the
 * same delivery. Each test starts the portal before any watcher exists.
 */
#include "app/platform/DesktopColorScheme.h"

#include <gtest/gtest.h>

#include "app/MenuContentView.h"
#include "app/PanelTestSupport.h"
#include "app/StoreFixture.h"
#include "app/TrayController.h"
#include "app/dbus/FakePortal.h"
#include "app/views/PanelHeader.h"
#include "app/views/kit/TextLabel.h"

namespace meterly::test {
namespace {

TEST(DesktopColorSchemeTest, FollowsThePortalWhileTheAppRuns) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
  FakePortal portal(1);
  ASSERT_TRUE(portal.start());
  DesktopColorScheme scheme(QDBusConnection::sessionBus());
  EXPECT_TRUE(scheme.followsPortal());
  int changes = 0;
  QObject::connect(&scheme, &DesktopColorScheme::changed, [&changes] { ++changes; });
  ASSERT_TRUE(spinUntil([&] { return scheme.isDark(); }));

  portal.setPreference(2);
  ASSERT_TRUE(spinUntil([&] { return !scheme.isDark(); }));
  EXPECT_EQ(changes, 2);  // the answer to Read, then the change
  portal.setPreference(1);
  ASSERT_TRUE(spinUntil([&] { return scheme.isDark(); }));

  // Other settings are none of its business.
  portal.announce("org.freedesktop.appearance", "accent-color", 2);
  portal.announce("org.gnome.desktop.interface", "color-scheme", 2);
  portal.setPreference(1);  // a marker: once it is here, the two above have been seen
  // The predicate never holds, so this only runs the event loop for 300 ms to let queued bus
  // signals arrive.
  spinUntil([] { return false; }, 300);
  EXPECT_TRUE(scheme.isDark());
  // The third change is the switch back at the earlier setPreference(1); the foreign keys and the
  // repeated dark value add none.
  EXPECT_EQ(changes, 3);
}

class DesktopSwitchTest : public StoreFixture {};

TEST_F(DesktopSwitchTest, ThePanelAndTheTrayIconTurnAtOnce) {
  FakePortal portal(1);
  ASSERT_TRUE(portal.start());
  makeStore();
  // The app's own watcher, made now on this bus.
  MenuContentView panel(store.get(), settings.get());
  TrayController tray(store.get(), settings.get(), [](const QRect&) {});
  ASSERT_TRUE(DesktopColorScheme::shared().followsPortal());
  ASSERT_TRUE(spinUntil([&] { return panel.theme().isDark; }));
  // Takes the colour of the first fully opaque pixel, row by row from the top, as the glyph's ink;
  // it gives 0 when none is opaque.
  const auto trayInk = [&tray] {
    const QImage image = tray.currentIcon().pixmap(64, 64).toImage();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y).alpha() == 255) return image.pixelColor(x, y).rgb();
      }
    }
    return QRgb(0);
  };
  EXPECT_EQ(trayInk(), TrayController::inkFor(true).glyph.rgb());

  portal.setPreference(2);
  ASSERT_TRUE(spinUntil([&] { return !panel.theme().isDark; }));
  // Both have turned in the same delivery of the signal.
  EXPECT_EQ(trayInk(), TrayController::inkFor(false).glyph.rgb());
  // The title label must have taken the new theme's colour, not kept the dark one.
  EXPECT_EQ(find<TextLabel>(panel.header(), "title")->color(), panel.theme().textPrimary());
  Theme light;
  light.isDark = false;
  EXPECT_EQ(panel.theme().textPrimary(), light.textPrimary());
}

}  // namespace
}  // namespace meterly::test
