// Usage alerts between the store and a notification server on a real session bus: a window is
// recorded as notified only once the server has taken its notification, and a click on one leads
// the panel to its vendor.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AlertNotifier.h"
#include "app/MenuContentView.h"
#include "app/StoreFixture.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/VendorMainPage.h"
#include "app/dbus/FakeNotificationServer.h"
#include "providers/Providers.h"
#include "providers/codex/CodexFixtures.h"
#include "support/EndpointsOverride.h"
#include "support/LoopbackServer.h"

namespace meterly::test {
namespace {

// A notifier that counts the deliveries it was given and those that were answered, so that a test
// knows when every notification of a refresh has reached the server.
class CountingNotifier : public AlertNotifier {
 public:
  using AlertNotifier::AlertNotifier;

  void deliver(const std::vector<UsageAlertEvent>& events, bool soundEnabled,
               std::function<void(const Accepted&)> done) override {
    ++given;
    AlertNotifier::deliver(events, soundEnabled, [this, done](const Accepted& accepted) {
      ++answered;
      if (done) done(accepted);
    });
  }

  int given = 0;
  int answered = 0;
};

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

  // An add-on limit without a name: one five-hour window, `used` percent used.
  static nlohmann::json addOn(double used, double resetAt) {
    return nlohmann::json{
        {"rate_limit",
         {{"primary_window",
           {{"used_percent", used}, {"limit_window_seconds", 18000}, {"reset_at", resetAt}}}}}};
  }

  // The backend's usage answer: a five-hour window 10 % used and the add-on limits, in their order.
  static std::string usageAnswer(double resetAt, const std::vector<nlohmann::json>& addOns) {
    return nlohmann::json{
        {"plan_type", "plus"},
        {"rate_limit",
         {{"allowed", true},
          {"primary_window",
           {{"used_percent", 10}, {"limit_window_seconds", 18000}, {"reset_at", resetAt}}}}},
        {"additional_rate_limits", addOns}}
        .dump();
  }

  // Logs Codex in and makes the store fetch GPT alone from `backend` (whose usage answer the test
  // sets), notifying through a counting notifier, which it returns.
  CountingNotifier* fetchFromCodexBackend(LoopbackServer& backend) {
    const Date until = Date::now() + 30 * 86400.0;
    home.writeFile(".codex/auth.json",
                   codex::authFile(codex::unsignedJwt(codex::loginClaims(
                                       "plus", "dev@example.com", DateUtil::iso8601UTC(until))),
                                   codex::unsignedJwt({{"exp", until.seconds}})),
                   0600);
    backend.get("/backend-api/accounts/check/v4-2023-04-27",
                CannedResponse::json(codex::accountsAnswer(until.seconds)));
    enableOnly({ProviderKind::codex});
    store.reset();
    auto counting = std::make_unique<CountingNotifier>(QDBusConnection::sessionBus());
    CountingNotifier* notifier = counting.get();
    desktop = std::move(counting);
    UsageStoreServices fetching = services();
    fetching.fetchSnapshot = [](ProviderKind kind, const ProviderContext& ctx) {
      return Providers::snapshot(kind, ctx);
    };
    store = std::make_unique<UsageStore>(settings.get(), desktop.get(), std::move(fetching));
    return notifier;
  }

  std::unique_ptr<FakeNotificationServer> server;
  std::unique_ptr<AlertNotifier> desktop;
  QtMessageHandler previousHandler = nullptr;

  // Made before SetUp starts the bus library's thread; a test fills it in (TestEnvironment.h).
  EndpointsOverride endpoints;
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


// The ChatGPT backend on loopback answers two add-on limits without a name and of one window
// length, one hardly touched and one nearly used up. Refresh after refresh, the nearly used up one
// is alerted once, under a title that tells it from the other, and no "reset" is ever sent.
TEST_F(AlertDeliveryTest, TwoWindowsOfOneTitleAlertOnceAndNeverAsReset) {
  LoopbackServer backend;
  endpoints.set("chatgptBackend", backend.origin());
  CountingNotifier* notifier = fetchFromCodexBackend(backend);
  const double resetAt = (clock.now + 7200.0).seconds;
  backend.get("/backend-api/wham/usage",
              CannedResponse::json(usageAnswer(resetAt, {addOn(1, resetAt), addOn(99, resetAt)})));

  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    clock.advance(60);
    refresh();
    ASSERT_TRUE(spinUntil([&] { return notifier->answered == notifier->given; }));
    ASSERT_TRUE(store->snapshots().contains(ProviderKind::codex));
  }
  const ProviderSnapshot& fetched = store->snapshots().at(ProviderKind::codex);
  ASSERT_EQ(fetched.state, SnapshotState::ok) << textOr(fetched.message, "");
  std::vector<std::string> titles;
  for (const QuotaWindow& window : fetched.windows) {
    titles.push_back(window.title);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"5 小时窗口", "附加额度 · 5 小时窗口",
                                              "附加额度 · 5 小时窗口 (2)"}));
  ASSERT_EQ(server->received.size(), 1u);
  EXPECT_EQ(server->received[0].summary, QStringLiteral("GPT 额度告急（剩 1%）"));
  EXPECT_TRUE(server->received[0].body.startsWith(
      QStringLiteral("\u2068附加额度 · 5 小时窗口 (2)\u2069 仅剩 1%")))
      << server->received[0].body.toStdString();
  const std::string addOnKey = "codex::附加额度 · 5 小时窗口";
  EXPECT_EQ(recorded(UsageAlertStateCoding::windowStateKey(addOnKey, 2)),
            UsageAlertSeverity::critical);
  EXPECT_EQ(recorded(addOnKey), UsageAlertSeverity::none);
}

// The same two add-on limits, each with a reset time of its own, served in the orders low/high,
// high/low, low/high, low alone, high/low, high alone, low/high, high/low: the panel's "(2)" row
// follows the answer, the alerts follow the windows. One "告急", and nothing "已恢复".
TEST_F(AlertDeliveryTest, AWindowsAlertFollowsItWhateverTheAnswersOrder) {
  LoopbackServer backend;
  endpoints.set("chatgptBackend", backend.origin());
  CountingNotifier* notifier = fetchFromCodexBackend(backend);
  const double lowReset = (clock.now + 7200.0).seconds;
  const double highReset = (clock.now + 12600.0).seconds;
  const nlohmann::json low = addOn(99, lowReset);
  const nlohmann::json high = addOn(1, highReset);
  const std::vector<std::vector<nlohmann::json>> answers = {
      {low, high}, {high, low}, {low, high}, {low}, {high, low}, {high}, {low, high}, {high, low}};

  for (std::size_t run = 0; run < answers.size(); ++run) {
    SCOPED_TRACE(run);
    backend.get("/backend-api/wham/usage",
                CannedResponse::json(usageAnswer(lowReset, answers[run])));
    clock.advance(60);
    refresh();
    ASSERT_TRUE(spinUntil([&] { return notifier->answered == notifier->given; }));
    const ProviderSnapshot& fetched = store->snapshots().at(ProviderKind::codex);
    ASSERT_EQ(fetched.state, SnapshotState::ok) << textOr(fetched.message, "");
    ASSERT_EQ(fetched.windows.size(), 1 + answers[run].size());
  }
  std::vector<std::string> summaries;
  for (const auto& received : server->received) summaries.push_back(received.summary.toStdString());
  EXPECT_EQ(summaries, std::vector<std::string>{"GPT 额度告急（剩 1%）"});
  // One state for each window, and the low one's says it was alerted.
  const auto states = settings->loadAlertStates();
  std::vector<std::pair<double, UsageAlertSeverity>> addOns;
  for (const auto& [key, state] : states) {
    if (key.starts_with("codex::附加额度")) {
      addOns.emplace_back(state.lastRemainingPercent, state.lastNotifiedSeverity);
    }
  }
  std::sort(addOns.begin(), addOns.end());
  EXPECT_EQ(addOns, (std::vector<std::pair<double, UsageAlertSeverity>>{
                        {1, UsageAlertSeverity::critical}, {99, UsageAlertSeverity::none}}));
}

}  // namespace
}  // namespace meterly::test
