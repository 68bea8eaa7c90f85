/*
 * Tests the single-instance claim on the D-Bus session bus: the first SingleInstance to claim owns
 * the service name, a later claim hands over by asking the owner to show its panel, and a
 * connection with no bus reports noBus. The in-process tests run the second start on its own
 * thread and connection, while this thread's event loop spins so the owner can answer. The last
 * test does the same with two real tray processes that share one home.
 */
#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <future>

#include "app/QtTestApp.h"
#include "app/platform/SingleInstance.h"
#include "GuiProcess.h"

namespace meterly::test {
namespace {

// A second start in this process: a connection of its own, its claim on a thread of its own (the
// first start answers on this thread's event loop).
SingleInstance::Claim claimAsSecondStart(const QString& connectionName) {
  auto claim = std::async(std::launch::async, [connectionName] {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    SingleInstance::Claim result;
    {
      // The claim runs in this scope so the second SingleInstance is gone before its connection is
      // dropped.
      SingleInstance second(bus);
      result = second.claim();
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return result;
  });
  // Calling get() alone would stall this thread's event loop, so the first start could not answer
  // the second's request; spinning lets it answer, for up to 20 seconds.
  spinUntil([&] { return claim.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
  return claim.get();
}

TEST(SingleInstanceTest, TheSecondStartHandsOverToTheFirst) {
  SingleInstance first;
  ASSERT_EQ(first.claim(), SingleInstance::Claim::owner);
  EXPECT_TRUE(busNameOwned(SingleInstance::serviceName));
  auto asked = countSignals(&first, &SingleInstance::showPanelRequested);

  EXPECT_EQ(claimAsSecondStart(QStringLiteral("second-start")), SingleInstance::Claim::handedOver);
  EXPECT_EQ(*asked, 1);
  // The first start keeps the name.
  EXPECT_TRUE(busNameOwned(SingleInstance::serviceName));

  // Only our own object takes the request.
  QDBusMessage elsewhere = QDBusMessage::createMethodCall(
      SingleInstance::serviceName, QStringLiteral("/"), SingleInstance::interfaceName, QStringLiteral("ShowPanel"));
  // A caller on a third connection targets path "/", not the object's own path; its blocking call
  // runs off this thread for the same reason as above.
  auto answer = std::async(std::launch::async, [elsewhere] {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    const QDBusMessage reply = bus.call(elsewhere, QDBus::Block, 5000);
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
    return reply.type();
  });
  spinUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
  EXPECT_EQ(answer.get(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(*asked, 1);
}

TEST(SingleInstanceTest, TheNameGoesWithItsOwnerAndANewStartTakesIt) {
  {
    SingleInstance first;
    ASSERT_EQ(first.claim(), SingleInstance::Claim::owner);
  }
  // Destroying the owner releases the name, and the bus may report that a little later, hence the
  // spin.
  EXPECT_TRUE(spinUntil([] { return !busNameOwned(SingleInstance::serviceName); }));
  SingleInstance next;
  EXPECT_EQ(next.claim(), SingleInstance::Claim::owner);
}

TEST(SingleInstanceTest, WithoutABusEveryStartRuns) {
  QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                       QStringLiteral("no-bus"));
  ASSERT_FALSE(none.isConnected());
  SingleInstance alone(none);
  EXPECT_EQ(alone.claim(), SingleInstance::Claim::noBus);
  QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST(SingleInstanceTest, StartingTheTrayProgramTwiceLeavesOneThatOpensItsPanel) {
  TempHome home;
  GuiProcess first(home);
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(spinUntil([] { return busNameOwned(SingleInstance::serviceName); }, 30000)) << first.errors().toStdString();

  GuiProcess second(home);
  ASSERT_TRUE(second.start());
  // Having handed over, the second process must exit on its own with code 0.
  ASSERT_TRUE(second.waitForExit()) << "the second start keeps running";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.errors().toStdString();
  EXPECT_TRUE(first.saidOnStderr(QStringLiteral("another start asked for the panel"))) << first.errors().toStdString();
}

}  // namespace
}  // namespace meterly::test
