/*
 * Drives the analytics client end to end against a loopback HTTP server, a movable clock, a
 * scratch defaults file and a scoped environment, then checks what was posted and what was stored.
 * Each test gets a fresh fixture. SetUp clears the two GA4 variables and installs default answers
 * for the three collector paths. client() builds an Analytics bound to the fixture's store and
 * clock, and configureGA4 sets the variables the client reads. A test swaps one path's canned
 * answer with server.post before the call that should see it, and reads requests back per path in
 * arrival order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/analytics/Analytics.h"
#include "platform/DefaultsStore.h"
#include "support/EndpointsOverride.h"
#include "support/FixedClock.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using nlohmann::json;
using test::CannedResponse;
using namespace std::chrono_literals;

// The checks below expect this value in the collector's api_secret query item and nowhere in any
// text the client returns.
const char* const kSecret = "s3cr3t-Value";

// An analytics client with its own defaults file, a clock the test moves, and every collector on
// one loopback server.
class AnalyticsDelivery : public ::testing::Test {
 protected:
  test::TempHome home;
  test::LoopbackServer server;
  // Declared after server because it calls server.origin() while being constructed; members are
  // built in declaration order, so moving it above server would use server before it exists. Both
  // collectors point at the same loopback origin, appSite under /site.
  test::EndpointsOverride endpoints{{"ga4", server.origin()}, {"appSite", server.url("/site")}};
  test::ScopedEnv env;
  // Built from home's directory, so home must stay declared above it.
  DefaultsStore store{home.path("defaults.json")};
  // Starts at 1'767'600'000 seconds, the value the payload and session checks below expect.
  test::FixedClock clock{"2026-01-05T08:00:00Z"};

  void SetUp() override {
    // Unsetting both keeps a value from the surrounding environment from enabling GA4 in a test
    // that expects it off.
    env.set("GA4_MEASUREMENT_ID", std::nullopt);
    env.set("GA4_API_SECRET", std::nullopt);
    // Default answers: 204 for events, an empty validationMessages list for the debug endpoint,
    // and {} for the built-in collector. Tests override single paths after this.
    server.post("/mp/collect", CannedResponse::text("", 204));
    server.post("/debug/mp/collect", CannedResponse::json(R"({"validationMessages":[]})"));
    server.post("/site/api/desktop-analytics", CannedResponse::json("{}"));
  }

  std::unique_ptr<Analytics> client(std::string builtInID = "") {
    Analytics::Options options;
    options.defaults = &store;
    options.builtInMeasurementID = std::move(builtInID);
    // Short timeouts make the answers delayed by 10 s fail quickly, while the 200 ms delay used
    // for overlapping checks still succeeds.
    options.session.requestTimeout = 0.5;
    options.session.resourceTimeout = 1;
    // Captures this, so a client must not outlive the fixture. Because clock.now is read at each
    // call, advancing the clock moves the client's time.
    options.clock = [this] { return clock.now; };
    return std::make_unique<Analytics>(std::move(options));
  }

  void configureGA4() {
    // Padded with spaces and a newline; the query check expects G-TEST1, so the client trims it.
    env.set("GA4_MEASUREMENT_ID", "  G-TEST1 \n");
    env.set("GA4_API_SECRET", kSecret);
  }

  static json bodyOf(const test::RecordedRequest& request) { return json::parse(request.body); }
};

TEST_F(AnalyticsDelivery, NothingLeavesWithoutConfiguration) {
  auto analytics = client();
  // With neither variable set, send returns false and the track calls post nothing.
  EXPECT_FALSE(analytics->send("app_launch", json::object()));
  analytics->trackAppLaunch();
  analytics->trackDailyActiveIfNeeded(clock.now);
  analytics->trackPanelOpen(Vendor::gpt);
  // The ID slot is empty because the variable is unset.
  EXPECT_EQ(analytics->validateConfiguration(),
            "GA4 衡量 ID：。缺少 Measurement Protocol API 密钥，事件上报未启用。");

  env.set("GA4_MEASUREMENT_ID", "G-ONLY");
  // A secret made only of whitespace counts as missing, the same as an absent one.
  env.set("GA4_API_SECRET", " \t");
  EXPECT_FALSE(analytics->send("app_launch", json::object()));
  EXPECT_EQ(analytics->validateConfiguration(),
            "GA4 衡量 ID：G-ONLY。缺少 Measurement Protocol API 密钥，事件上报未启用。");
  // No request reached any path and nothing was written to the defaults file.
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_FALSE(store.string(Analytics::clientIDKey));
  EXPECT_FALSE(store.string(Analytics::lastDailyKey));
}

TEST_F(AnalyticsDelivery, PostsExactlyTheEventBodyToMeasurementProtocol) {
  configureGA4();
  auto analytics = client();
  analytics->trackCTAClick(AnalyticsAction::creditsPlus, Vendor::gpt, "Pro Plus",
                           "https://shop.example/buy?x=1");

  const auto requests = server.requests("/mp/collect");
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // The order matters here: measurement_id comes first, with the ID already trimmed, then
  // api_secret.
  EXPECT_EQ(request.queryItems(),
            (std::vector<std::pair<std::string, std::string>>{{"measurement_id", "G-TEST1"},
                                                              {"api_secret", kSecret}}));
  const auto clientID = store.string(Analytics::clientIDKey);
  ASSERT_TRUE(clientID);
  // The generated client id is persisted and is 36 characters long.
  EXPECT_EQ(clientID->size(), 36u);
  // The expected body comes from the same builder. The campaign topup follows from creditsPlus,
  // "Pro Plus" becomes pro_plus, and target_host is the buy URL's host without its path or query.
  // 1'767'600'000 is the fixed clock's start in seconds, used as the session id.
  const json expected = Analytics::buildPayload(
      "cta_click",
      {{"action", "credits_plus"}, {"campaign", "topup"}, {"vendor", "gpt"},
       {"plan_tier", "pro_plus"}, {"target_host", "shop.example"}},
      *clientID, 1'767'600'000);
  EXPECT_EQ(bodyOf(request), expected);

  // The client id stays; a destination without a host sends no host.
  analytics->trackCTAClick(AnalyticsAction::renew, Vendor::claude, std::nullopt, "not a url");
  const auto second = bodyOf(server.requests("/mp/collect").at(1));
  // The stored id is reused rather than regenerated.
  EXPECT_EQ(second.at("client_id"), *clientID);
  EXPECT_FALSE(second.at("events").at(0).at("params").contains("target_host"));
  // A missing tier normalizes to unknown.
  EXPECT_EQ(second.at("events").at(0).at("params").at("plan_tier"), "unknown");

  analytics->trackUpdateClick("0.1.0", "0.2.0");
  const auto update = bodyOf(server.requests("/mp/collect").at(2)).at("events").at(0);
  EXPECT_EQ(update.at("name"), "update_click");
  EXPECT_EQ(update.at("params").at("from_version"), "0.1.0");
  EXPECT_EQ(update.at("params").at("to_version"), "0.2.0");
}

TEST_F(AnalyticsDelivery, SessionEndsAfterHalfAnHourOfQuiet) {
  configureGA4();
  auto analytics = client();  // the session starts at creation
  auto sessionOfLast = [&] {
    const auto requests = server.requests("/mp/collect");
    return bodyOf(requests.back()).at("events").at(0).at("params").at("session_id");
  };
  // Exactly 1800 s of quiet keeps the session started at creation, so its id stays 1767600000.
  clock.advance(1800);
  analytics->trackAppLaunch();
  EXPECT_EQ(sessionOfLast(), "1767600000");
  // Now 3600.5 s after creation and 1800.5 s after the last event, which is past the limit. A new
  // session starts with id 1767603600: the current time with the half second dropped.
  clock.advance(1800.5);
  analytics->trackAppLaunch();
  EXPECT_EQ(sessionOfLast(), "1767603600");
  // An event within the limit keeps the new session.
  clock.advance(10);
  analytics->trackAppLaunch();
  EXPECT_EQ(sessionOfLast(), "1767603600");
}

TEST_F(AnalyticsDelivery, DailyActiveOncePerShanghaiDay) {
  configureGA4();
  auto analytics = client();
  auto dailyCount = [&] {
    std::size_t count = 0;
    for (const auto& request : server.requests("/mp/collect")) {
      if (bodyOf(request).at("events").at(0).at("name") == "daily_active") ++count;
    }
    return count;
  };

  // With a 500 answer the event is still posted, but it counts as failed.
  server.post("/mp/collect", CannedResponse::json("{}", 500));
  analytics->trackDailyActiveIfNeeded(clock.now);
  EXPECT_EQ(dailyCount(), 1u);
  EXPECT_FALSE(store.string(Analytics::lastDailyKey));  // failed: nothing remembered

  server.post("/mp/collect", CannedResponse::text("", 204));
  // With a 204 the retry sends again and stores the Shanghai day of 08:00 UTC, which is 16:00 on
  // 2026-01-05 there.
  analytics->trackDailyActiveIfNeeded(clock.now);
  EXPECT_EQ(dailyCount(), 2u);
  EXPECT_EQ(store.string(Analytics::lastDailyKey), "2026-01-05");
  const auto last = bodyOf(server.requests("/mp/collect").back());
  EXPECT_EQ(last.at("events").at(0).at("params").at("active_day"), "2026-01-05");

  // 15:59 UTC is 23:59 in Shanghai, still 2026-01-05, so nothing is sent.
  analytics->trackDailyActiveIfNeeded(test::utc("2026-01-05T15:59:00Z"));
  analytics->trackPanelOpen(Vendor::claude);  // panel_open, then the same day again
  EXPECT_EQ(dailyCount(), 2u);
  // 16:30 UTC is 00:30 on 2026-01-06 in Shanghai, a new day, so a third event goes out and the
  // stored day moves.
  analytics->trackDailyActiveIfNeeded(test::utc("2026-01-05T16:30:00Z"));
  EXPECT_EQ(dailyCount(), 3u);
  EXPECT_EQ(store.string(Analytics::lastDailyKey), "2026-01-06");
}

TEST_F(AnalyticsDelivery, OverlappingDailyChecksSendOnce) {
  configureGA4();
  // Each answer is held for 200 ms, under the 0.5 s timeout, so the two calls overlap while the
  // first request is in flight.
  server.post("/mp/collect", CannedResponse::text("", 204).after(200ms));
  auto analytics = client();
  std::thread other([&] { analytics->trackDailyActiveIfNeeded(clock.now); });
  analytics->trackDailyActiveIfNeeded(clock.now);
  other.join();
  // Exactly one request reached the server although two calls raced.
  EXPECT_EQ(server.requests("/mp/collect").size(), 1u);
}

TEST_F(AnalyticsDelivery, BuiltInIdGoesToOurCollectorForTwoEventsOnly) {
  auto analytics = client("G-BUILTIN");
  // With a built-in ID and no environment, app_launch is sent even though no secret exists.
  EXPECT_TRUE(analytics->send("app_launch", json::object()));
  analytics->trackDailyActiveIfNeeded(clock.now);
  // The built-in ID refuses any other event.
  EXPECT_FALSE(analytics->send("panel_open", {{"vendor", "gpt"}}));
  analytics->trackPanelOpen(Vendor::gpt);
  analytics->trackCTAClick(AnalyticsAction::topup, Vendor::gpt, "pro", "https://x.example");
  analytics->trackUpdateClick("1", "2");

  // Across all paths only two requests arrived, both at the built-in collector with an empty
  // query, so neither a secret nor a measurement_id travels in the URL.
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.path, "/site/api/desktop-analytics");
    EXPECT_EQ(request.query, "");
  }
  EXPECT_EQ(bodyOf(requests[0]).at("events").at(0).at("name"), "app_launch");
  EXPECT_EQ(bodyOf(requests[1]).at("events").at(0).at("name"), "daily_active");

  // The built-in id wins over the environment, and its self-test goes to our collector.
  configureGA4();
  const std::string text = analytics->validateConfiguration();
  // The first line is the self-test's HTTP status. The text names the built-in ID even though the
  // environment now sets G-TEST1.
  EXPECT_EQ(text.substr(0, text.find('\n')), "HTTP 200");
  EXPECT_NE(text.find("measurement_id: G-BUILTIN"), std::string::npos);
  // The self-test request carries only debug=1.
  EXPECT_EQ(server.requests().back().queryItems(),
            (std::vector<std::pair<std::string, std::string>>{{"debug", "1"}}));
}

TEST_F(AnalyticsDelivery, SelfTestDescribesTheAnswerAndHidesTheSecret) {
  configureGA4();
  auto analytics = client();
  // The debug endpoint answers 400 and echoes the secret back in its body.
  server.post("/debug/mp/collect",
              CannedResponse::json(std::string(R"({"echo":")") + kSecret + R"("})", 400));
  const std::string text = analytics->validateConfiguration();
  const auto clientID = store.string(Analytics::clientIDKey);
  ASSERT_TRUE(clientID);
  // The text lists the status, the measurement id, the client id, then the response body with the
  // secret masked as ****. A client id exists here only because the self-test itself stored one.
  EXPECT_EQ(text, "HTTP 400\nmeasurement_id: G-TEST1\nclient_id: " + *clientID +
                      "\n校验响应: {\"echo\":\"****\"}");
  const auto requests = server.requests("/debug/mp/collect");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(bodyOf(requests[0]).at("events").at(0).at("name"), "app_launch");
  // The self-test posts an app_launch event and puts the real secret in the query.
  EXPECT_EQ(requests[0].queryItem("api_secret"), kSecret);

  // A 10 s delay exceeds the 0.5 s request timeout, so this request fails.
  server.post("/debug/mp/collect", CannedResponse::json("{}").after(10s));
  const std::string slow = analytics->validateConfiguration();
  // The failure text starts with the fixed prefix and leaves out the secret, although the request
  // URL carried it.
  EXPECT_EQ(slow.rfind("请求 GA4 校验端点失败：", 0), 0u) << slow;
  EXPECT_EQ(slow.find(kSecret), std::string::npos);

  // An event the collector did not take says why, without the secret.
  for (const auto& [answer, why] : std::vector<std::pair<CannedResponse, std::string>>{
           {CannedResponse::json("{}", 503), "HTTP 503"},
           {CannedResponse::json("{}").after(10s), ""}}) {
    // Replaces the /mp/collect answer for this round. A 503 must be reported exactly as HTTP 503;
    // a timeout only needs some nonempty reason.
    server.post("/mp/collect", answer);
    std::string failure;
    EXPECT_FALSE(analytics->send("app_launch", json::object(), &failure));
    EXPECT_FALSE(failure.empty());
    if (!why.empty()) {
      EXPECT_EQ(failure, why);
    }
    EXPECT_EQ(failure.find(kSecret), std::string::npos) << failure;
  }

  endpoints.set("ga4", "http://collector.example");  // the secret would travel in clear text
  // An http collector is refused before any request is built.
  EXPECT_EQ(analytics->validateConfiguration(), "无法构造 GA4 校验请求");
  std::string failure;
  EXPECT_FALSE(analytics->send("app_launch", json::object(), &failure));
  EXPECT_EQ(failure, "") << "an event not to be sent gives no reason";
  // An empty origin is refused the same way.
  endpoints.set("ga4", "");
  EXPECT_EQ(analytics->validateConfiguration(), "无法构造 GA4 校验请求");
}

}  // namespace
}  // namespace meterly
