// Usage alerts between the store and a notification server on a real session bus: a window is
// recorded as notified only once the server has taken its notification, and a click on one leads
// the panel to its vendor.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include <memory>
#include <string>
#include <vector>

#include "app/AlertNotifier.h"
#include "app/MenuContentView.h"
#include "app/StoreFixture.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/VendorMainPage.h"
#include "app/dbus/FakeNotificationServer.h"

namespace meterly::test {
namespace {

class AlertDeliveryTest : public StoreFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
    server = std::make_unique<FakeNotificationServer>("alert-delivery-server");
    ASSERT_TRUE(server->start());
    desktop = std::make_unique<AlertNotifier>(QDBusConnection::sessionBus());
    store = std::make_unique<UsageStore>(settings.get(), desktop.get(), services());
    previousHandler = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
          if (context.category != nullptr && std::string(context.category) == "meterly.alerts") {
            logged().push_back(message);
          }
        });
    logged().clear();
  }

  void TearDown() override {
    qInstallMessageHandler(previousHandler);
    store.reset();
    desktop.reset();
    server.reset();
    deliverPosted();
  }

  static std::vector<QString>& logged() {
    static std::vector<QString> lines;
    return lines;
  }

  void refresh() {
    store->refresh();
    runAll();
  }

  std::optional<UsageAlertSeverity> recorded(const std::string& key) const {
    const auto states = settings->loadAlertStates();
    const auto it = states.find(key);
    if (it == states.end()) return std::nullopt;
    return it->second.lastNotifiedSeverity;
  }

  std::unique_ptr<FakeNotificationServer> server;
  std::unique_ptr<AlertNotifier> desktop;
  QtMessageHandler previousHandler = nullptr;
};

TEST_F(AlertDeliveryTest, ARefusedAlertIsNotRecordedAndTheNextRefreshDeliversIt) {
  // A weekly window below the warning line and a five-hour window below the critical line.
  cannedSnapshots[ProviderKind::codex] =
      snapshotWith(ProviderKind::codex, {{"每周", 85}, {"5 小时", 95}});
  server->refuseNext = true;  // the weekly warning comes first and is refused
  refresh();
  ASSERT_TRUE(spinUntil([&] { return store->alertStates().contains("codex::5 小时"); }));
  ASSERT_EQ(server->received.size(), 1u);
  EXPECT_EQ(server->received[0].summary, QStringLiteral("GPT 额度告急（剩 5%）"));
  // The taken one is recorded, in memory and on disk; the refused one is not.
  EXPECT_EQ(recorded("codex::5 小时"), UsageAlertSeverity::critical);
  EXPECT_FALSE(store->alertStates().contains("codex::每周"));
  EXPECT_EQ(recorded("codex::每周"), std::nullopt);
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_TRUE(logged()[0].contains(QStringLiteral("not shown"))) << logged()[0].toStdString();

  // The next refresh offers the refused warning again, and only it.
  clock.advance(600);
  refresh();
  ASSERT_TRUE(spinUntil([&] { return store->alertStates().contains("codex::每周"); }));
  ASSERT_EQ(server->received.size(), 2u);
  EXPECT_EQ(server->received[1].summary, QStringLiteral("GPT 用量预警（剩 15%）"));
  EXPECT_EQ(recorded("codex::每周"), UsageAlertSeverity::warning);
  EXPECT_EQ(recorded("codex::5 小时"), UsageAlertSeverity::critical);

  // Once recorded, it is not posted again.
  clock.advance(600);
  refresh();
  deliverPosted();
  EXPECT_EQ(server->received.size(), 2u);
  EXPECT_EQ(logged().size(), 1u);
}

TEST_F(AlertDeliveryTest, WithoutANotificationServerNothingIsRecordedAndTheRefusalIsLoggedOnce) {
  cannedSnapshots[ProviderKind::codex] = snapshotWith(ProviderKind::codex, {{"每周", 85}});
  server.reset();
  for (int run = 0; run < 2; ++run) {
    clock.advance(600);
    refresh();
    ASSERT_TRUE(spinUntil([&] { return logged().size() == 1u; }));
    deliverPosted();
    EXPECT_FALSE(store->alertStates().contains("codex::每周"));
  }
  EXPECT_EQ(logged().size(), 1u);

  // A server that comes later gets the alert at the next refresh.
  server = std::make_unique<FakeNotificationServer>("alert-delivery-late-server");
  ASSERT_TRUE(server->start());
  clock.advance(600);
  refresh();
  ASSERT_TRUE(spinUntil([&] { return store->alertStates().contains("codex::每周"); }));
  ASSERT_EQ(server->received.size(), 1u);
  EXPECT_EQ(recorded("codex::每周"), UsageAlertSeverity::warning);
}

// The panel was last left on its settings page: a click on a Claude alert opens Claude's main page.
TEST_F(AlertDeliveryTest, AClickedAlertOpensTheMainPageOfItsVendor) {
  DesktopColorScheme::shared().overrideDark(true);
  MenuContentView panel(store.get(), settings.get());
  panel.setPage(PanelPage::settings);
  ASSERT_EQ(settings->activeVendor(), Vendor::gpt);
  cannedSnapshots[ProviderKind::claude] = snapshotWith(ProviderKind::claude, {{"每周", 95}});
  refresh();
  ASSERT_TRUE(spinUntil([&] { return server->received.size() == 1u; }));

  QDBusMessage click = QDBusMessage::createSignal(
      "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
  click << server->received[0].id << QStringLiteral("default");
  ASSERT_TRUE(server->bus().send(click));
  ASSERT_TRUE(spinUntil([&] { return settings->activeVendor() == Vendor::claude; }));
  deliverPosted();
  EXPECT_EQ(panel.page(), PanelPage::main);
  ASSERT_NE(panel.mainPage(), nullptr);
  const QWidget* card = panel.mainPage()->findChild<QWidget*>(QStringLiteral("claude"));
  EXPECT_TRUE(card != nullptr && card->isVisibleTo(panel.mainPage()));
  DesktopColorScheme::shared().overrideDark(std::nullopt);
}

}  // namespace
}  // namespace meterly::test
