/*
 * Tests the notifier that posts usage alerts to a notification server on the session bus, against
 * a fake server started anew for each test. The fixture starts the server before building the
 * notifier, and tears down in the reverse order before delivering posted events, so nothing from
 * one test reaches the next. The helpers deliver and sendAndSettle turn the bus's asynchronous
 * answers and signals into waits through spinUntil, so each check runs after the notifier has
 * handled them. restart replaces both with a server that answers capabilities as a case needs. The
 * last two tests build a notifier with no usable connection and need no fixture.
 */
#include "app/AlertNotifier.h"

#include <gtest/gtest.h>

#include <QDBusMessage>

#include <memory>

#include <sys/stat.h>

#include "app/QtTestApp.h"
#include "app/dbus/FakeNotificationServer.h"
#include "app/dbus/MarkerCatcher.h"
#include "support/TempHome.h"

namespace meterly::test {
namespace {

// The id joins provider, window title and kind, so events for different providers or kinds never
// share an id; the title always carries the 8% wording whatever the kind, and only the body
// changes from call to call.
UsageAlertEvent event(UsageAlertEventKind kind, Vendor vendor, ProviderKind provider,
                      const std::string& body) {
  UsageAlertEvent e;
  e.id = rawString(provider) + "::每周::" + rawString(kind) + "::1760000000";
  e.vendor = vendor;
  e.provider = provider;
  e.windowTitle = "每周";
  e.kind = kind;
  e.title = std::string(shortName(vendor)) + " 额度告急（剩 8%）";
  e.body = body;
  return e;
}

class AlertNotifierTest : public ::testing::Test {
 protected:
  // Without a session bus the fake server cannot take its name and every later spin would only
  // time out, so the test stops here with a clear message.
  void SetUp() override {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
    server = std::make_unique<FakeNotificationServer>("fake-notification-server");
    ASSERT_TRUE(server->start());
    notifier = std::make_unique<AlertNotifier>(QDBusConnection::sessionBus());
    // These two hooks are what a click reaches; the tests count them through selected and
    // activations.
    notifier->onSelectVendor = [this](Vendor vendor) { selected.push_back(vendor); };
    QObject::connect(notifier.get(), &AlertNotifier::activationRequested,
                     [this] { ++activations; });
  }

  void TearDown() override {
    // The notifier goes before the server it talks to, then posted events are delivered so none
    // left behind runs against the next test's objects.
    notifier.reset();
    server.reset();
    deliverPosted();
  }

  // Delivers and waits until the notifier has had every answer.
  void deliver(const std::vector<UsageAlertEvent>& events, bool sound) {
    // spinUntil runs the event loop until the completion callback has set done and copied the
    // answers into accepted.
    bool done = false;
    notifier->deliver(events, sound, [&](const AlertNotifier::Accepted& taken) {
      accepted = taken;
      done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return done; }));
  }

  // Sends a signal from `bus` and waits until the notifier's connection has seen a marker sent
  // after it, so everything before the marker has been handled.
  void sendAndSettle(QDBusConnection& bus, const QDBusMessage& signal) {
    // A bus sender's messages arrive in the order sent, so once the marker sent after the signal
    // has been caught, the notifier's connection has already handled the signal; deliverPosted
    // then runs whatever that handling posted.
    bool marked = false;
    MarkerCatcher catcher([&] { marked = true; });
    QDBusConnection::sessionBus().connect(bus.baseService(), "/io/meterly/Test",
                                          "io.meterly.Test", "Marker", &catcher, SLOT(caught()));
    ASSERT_TRUE(bus.send(signal));
    ASSERT_TRUE(bus.send(QDBusMessage::createSignal("/io/meterly/Test", "io.meterly.Test",
                                                    "Marker")));
    ASSERT_TRUE(spinUntil([&] { return marked; }));
    deliverPosted();
    // The catcher is a local, so the match is removed before it goes out of scope.
    QDBusConnection::sessionBus().disconnect(bus.baseService(), "/io/meterly/Test",
                                             "io.meterly.Test", "Marker", &catcher,
                                             SLOT(caught()));
  }

  // A new server answering GetCapabilities with `capabilities` (held back until the test answers
  // when `hold`), and a new notifier that meets it.
  void restart(const QStringList& capabilities, bool hold) {
    // The old pair is torn down and its posted events delivered before the new server starts, and
    // each restart takes a new name from the counter.
    notifier.reset();
    server.reset();
    deliverPosted();
    server = std::make_unique<FakeNotificationServer>("capability-server-" +
                                                      QString::number(++restarts));
    // Set before start so that the very first GetCapabilities request is answered with them, or
    // held back.
    server->capabilities = capabilities;
    server->holdCapabilities = hold;
    ASSERT_TRUE(server->start());
    notifier = std::make_unique<AlertNotifier>(QDBusConnection::sessionBus());
  }

  // The notifier posts its notifications with the action key "default", as the actions checked
  // below show; other keys stand for actions it did not offer.
  QDBusMessage actionInvoked(uint id, const QString& key = "default") {
    QDBusMessage signal = QDBusMessage::createSignal(
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    signal << id << key;
    return signal;
  }

  std::unique_ptr<FakeNotificationServer> server;
  std::unique_ptr<AlertNotifier> notifier;
  // Compared below with one value for each event of the delivery, in order: Accepted{false, true}
  // for a refused first and a taken second.
  AlertNotifier::Accepted accepted;  // of the last delivery
  std::vector<Vendor> selected;
  int activations = 0;
  int restarts = 0;
};

// The status follows the bus rather than staying as first found: with the server gone, a fresh
// query makes it unavailable.
TEST_F(AlertNotifierTest, AServerThatAnswersAuthorizes) {
  ASSERT_TRUE(spinUntil(
      [&] { return notifier->permissionStatus() == AlertPermissionStatus::authorized; }));
  server.reset();
  bool answered = false;
  notifier->refreshPermissionStatus([&](AlertPermissionStatus) { answered = true; });
  ASSERT_TRUE(spinUntil([&] { return answered; }));
  EXPECT_EQ(notifier->permissionStatus(), AlertPermissionStatus::unavailable);
}

TEST_F(AlertNotifierTest, DeliveriesCarryTheEventWithUrgencySoundAndEscapedBody) {
  deliver({event(UsageAlertEventKind::critical, Vendor::claude, ProviderKind::claude,
                 "每周 仅剩 8%（低于紧急线 10%）<b>&</b>"),
           event(UsageAlertEventKind::recovered, Vendor::gpt, ProviderKind::codex,
                 "每周 已重置，当前剩余 100%")},
          true);
  ASSERT_EQ(server->received.size(), 2u);
  const auto& critical = server->received[0];
  EXPECT_EQ(critical.appName, "Meterly");
  EXPECT_EQ(critical.summary, "Claude 额度告急（剩 8%）");
  EXPECT_EQ(critical.body, "每周 仅剩 8%（低于紧急线 10%）&lt;b&gt;&amp;&lt;/b&gt;");
  EXPECT_EQ(critical.actions, (QStringList{"default", "查看"}));
  // Critical kind gives urgency 2 and the recovered one urgency 1, on the notification
  // specification's scale; with sound on, a sound name is sent and suppress-sound is absent.
  EXPECT_EQ(critical.hints.value("urgency").toInt(), 2);
  EXPECT_EQ(critical.hints.value("sound-name").toString(), "message-new-instant");
  EXPECT_FALSE(critical.hints.contains("suppress-sound"));
  EXPECT_EQ(server->received[1].hints.value("urgency").toInt(), 1);

  // With sound off, the exhausted kind keeps urgency 2 but carries suppress-sound instead of a
  // sound name.
  deliver({event(UsageAlertEventKind::exhausted, Vendor::gpt, ProviderKind::codex, "已耗尽")},
          false);
  ASSERT_EQ(server->received.size(), 3u);
  EXPECT_EQ(server->received[2].hints.value("urgency").toInt(), 2);
  EXPECT_FALSE(server->received[2].hints.contains("sound-name"));
  EXPECT_TRUE(server->received[2].hints.value("suppress-sound").toBool());
}

// A body is escaped for a server that reads markup, and while its capabilities are not known yet;
// for one that reads plain text it goes as it is. The server is asked once, however many
// notifications follow.
TEST_F(AlertNotifierTest, BodiesAreEscapedOnlyForAServerThatReadsMarkup) {
  const std::string body = "R&D <Team> 仅剩 8%";
  const QString escaped = "R&amp;D &lt;Team&gt; 仅剩 8%";
  struct Case {
    const char* name;
    QStringList capabilities;
    QString expected;
  };
  // Only the first capability list includes body-markup, and that decides whether the body is
  // escaped.
  const Case cases[] = {
      {"reads markup", {"actions", "body", "body-markup", "sound"}, escaped},
      {"reads plain text", {"actions", "body", "sound"}, QString::fromStdString(body)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart(c.capabilities, false);
    // Waiting for bodyMarkup puts both deliveries after the server's answer; one request for two
    // deliveries shows the answer is kept.
    ASSERT_TRUE(spinUntil([&] { return notifier->bodyMarkup().has_value(); }));
    for (int i = 0; i < 2; ++i) {
      deliver({event(UsageAlertEventKind::critical, Vendor::gpt, ProviderKind::codex, body)}, false);
    }
    ASSERT_EQ(server->received.size(), 2u);
    EXPECT_EQ(server->received[0].body, c.expected);
    EXPECT_EQ(server->received[1].body, c.expected);
    EXPECT_EQ(server->capabilityRequests, 1);
  }

  // Held: the capability request stays unanswered, so the first delivery goes out while markup
  // support is unknown and is escaped; this list has no body-markup, so after the answer bodies go
  // as they are.
  restart({"actions", "body"}, true);
  ASSERT_TRUE(spinUntil([&] { return server->heldCapabilityRequests() == 1u; }));
  deliver({event(UsageAlertEventKind::critical, Vendor::gpt, ProviderKind::codex, body)}, false);
  server->answerCapabilities();
  ASSERT_TRUE(spinUntil([&] { return notifier->bodyMarkup().has_value(); }));
  deliver({event(UsageAlertEventKind::critical, Vendor::gpt, ProviderKind::codex, body)}, false);
  ASSERT_EQ(server->received.size(), 2u);
  EXPECT_EQ(server->received[0].body, escaped) << "before the answer";
  EXPECT_EQ(server->received[1].body, QString::fromStdString(body)) << "after it";
  EXPECT_EQ(server->capabilityRequests, 1);
}

TEST_F(AlertNotifierTest, ARefusedRequestDoesNotStopTheOthers) {
  // Only the first Notify is refused; the second event is still posted, and the answers say which
  // one was taken.
  server->refuseNext = true;
  deliver({event(UsageAlertEventKind::warning, Vendor::gpt, ProviderKind::codex, "a"),
           event(UsageAlertEventKind::warning, Vendor::claude, ProviderKind::claude, "b")},
          true);
  ASSERT_EQ(server->received.size(), 1u);
  EXPECT_EQ(server->received[0].body, "b");
  EXPECT_EQ(accepted, (AlertNotifier::Accepted{false, true}));
}

TEST_F(AlertNotifierTest, AnEmptyListTouchesNothing) {
  // Events pending from construction are handled first, so only the empty delivery is measured.
  deliverPosted();
  deliver({}, true);
  EXPECT_TRUE(server->received.empty());
}

TEST_F(AlertNotifierTest, AClickFromTheServerSelectsTheVendorAndOthersAreIgnored) {
  deliver({event(UsageAlertEventKind::warning, Vendor::claude, ProviderKind::anthropicAPI, "x"),
           event(UsageAlertEventKind::warning, Vendor::antigravity, ProviderKind::antigravity,
                 "y")},
          true);
  ASSERT_EQ(server->received.size(), 2u);
  // Ids come from the server's received list, in delivery order.
  const uint claudeId = server->received[0].id;
  const uint agyId = server->received[1].id;

  // The same signal from another peer on the bus.
  QDBusConnection intruder =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notification-intruder");
  ASSERT_TRUE(intruder.isConnected());
  sendAndSettle(intruder, actionInvoked(claudeId));
  EXPECT_TRUE(selected.empty());
  EXPECT_EQ(activations, 0);

  // From the server, for an id it never gave us, or another action.
  sendAndSettle(server->bus(), actionInvoked(9999));
  sendAndSettle(server->bus(), actionInvoked(claudeId, "dismiss"));
  EXPECT_TRUE(selected.empty());

  // The real click.
  sendAndSettle(server->bus(), actionInvoked(agyId));
  EXPECT_EQ(selected, std::vector<Vendor>{Vendor::antigravity});
  EXPECT_EQ(activations, 1);

  // A closed notification is forgotten.
  QDBusMessage closed = QDBusMessage::createSignal(
      "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "NotificationClosed");
  // After NotificationClosed the id is dropped, so a later ActionInvoked for it changes nothing.
  closed << claudeId << 2u;
  sendAndSettle(server->bus(), closed);
  sendAndSettle(server->bus(), actionInvoked(claudeId));
  EXPECT_EQ(selected, std::vector<Vendor>{Vendor::antigravity});
  QDBusConnection::disconnectFromBus("notification-intruder");
}

TEST_F(AlertNotifierTest, TheTestNotificationNamesTheLines) {
  std::optional<AlertTestResult> result;
  // The two thresholds passed here show up in the body, and the test notification offers no
  // actions.
  notifier->sendTestNotification(20, 10, false, [&](AlertTestResult r) { result = r; });
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, AlertTestResult::sent());
  ASSERT_EQ(server->received.size(), 1u);
  EXPECT_EQ(server->received[0].summary, "Meterly 用量警告测试");
  EXPECT_EQ(server->received[0].body, "通知通道正常：当前预警线 ≤ 20%，紧急线 ≤ 10%。");
  EXPECT_TRUE(server->received[0].actions.isEmpty());

  // With the server gone the same call completes with the failed kind rather than never answering.
  server.reset();
  result.reset();
  notifier->sendTestNotification(20, 10, true, [&](AlertTestResult r) { result = r; });
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result->kind, AlertTestResult::Kind::failed);
}

TEST(AlertNotifierWithoutBus, IsUnavailableAndPostsNothing) {
  // The connection is not connected, so the status is unavailable from the start and deliver
  // answers before returning: done is checked without spinning, with the single event reported as
  // not taken.
  AlertNotifier notifier(QDBusConnection(QStringLiteral("no-such-connection")));
  EXPECT_EQ(notifier.permissionStatus(), AlertPermissionStatus::unavailable);
  bool done = false;
  notifier.deliver({event(UsageAlertEventKind::warning, Vendor::gpt, ProviderKind::codex, "x")},
                   true, [&](const AlertNotifier::Accepted& taken) {
                     EXPECT_EQ(taken, AlertNotifier::Accepted{false});
                     done = true;
                   });
  EXPECT_TRUE(done);
}

// The settings tool of the desktop is looked up as every program we start is: a folder of PATH
// that anyone may write to is never searched.
TEST(AlertNotifierWithoutBus, TheSettingsToolIsFoundOnlyInFoldersNoOneElseCanWrite) {
  TempHome home;
  home.writeFile("open/xfce4-notifyd-config", "#!/bin/sh\n", 0755);
  home.writeFile("trusted/xfce4-notifyd-config", "#!/bin/sh\n", 0755);
  // The open folder is made writable by everyone; with XFCE as the desktop, the tool looked for is
  // the xfce4-notifyd-config written in both folders.
  ASSERT_EQ(::chmod(home.path("open").c_str(), 0777), 0);
  home.setEnv("XDG_CURRENT_DESKTOP", "XFCE");
  // No connection at all: unlike a named one it starts no thread of the bus library, so PATH may
  // still change below (TestEnvironment.h).
  AlertNotifier notifier(QDBusConnection{QString()});

  // PATH holding only the open folder finds nothing; adding the other folder makes the tool
  // available.
  home.setEnv("PATH", home.path("open"));
  EXPECT_FALSE(notifier.canOpenSystemNotificationSettings());
  home.setEnv("PATH", home.path("open") + ":" + home.path("trusted"));
  EXPECT_TRUE(notifier.canOpenSystemNotificationSettings());
}

}  // namespace
}  // namespace meterly::test
