/*
 * Tests RadarProvider::fetch end to end against one loopback HTTP server, with EndpointsOverride
 * pointing the forecast, status-page and site origins at path prefixes on it. Each test registers
 * canned answers for the paths a vendor's chain may ask, calls fetch with a short timeout, and
 * checks the snapshot's level, verdict, source fields, error message and sourceFailures, and which
 * paths the server actually saw. For GPT the chain shown runs custom address, primary forecast,
 * then fallback forecast with its statistics, with the OpenAI status page read alongside. Claude
 * and Antigravity read a custom address or fall back to their own fixed status reading.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/EndpointsOverride.h"
#include "support/LoopbackServer.h"
#include "providers/radar/RadarProvider.h"

namespace meterly {
namespace {

using test::CannedResponse;
using namespace std::chrono_literals;

// Half a second per request, so the 10 s delays in SlowSourcesTimeOutAndTheChainGoesOn end in a
// timeout rather than an answer.
constexpr double kShortTimeout = 0.5;

// A healthy status summary: indicator "none" and one operational component, read as the all-fine
// summary and, for Claude, as the low level.
const char* const kAllFine = R"({"status":{"indicator":"none","description":"All good"},
  "components":[{"name":"API","status":"operational"}]})";
// The primary format: p24h of 0.8 is read as 80 percent (high level) and confidence "high" becomes
// the signal note.
const char* const kPrimary = R"({"probabilities":{"p24h":0.8},"confidence":"high"})";
// The fallback format: the 6 h probability of 20 becomes probShortPercent and the 24 h probability
// of 45 gives the medium level.
const char* const kFallback =
    R"({"forecast":{"next6Hours":{"probability":20},"next24Hours":{"probability":45}}})";
// The fallback statistics: a mean gap of 30 hours, which shows up in the signal note.
const char* const kStats = R"({"gaps":{"meanHours":30}})";

// Every remote source of the radar on one loopback server, each under its own path prefix.
class RadarFetch : public ::testing::Test {
 protected:
  // Declared before `endpoints` so that server.url can be called in its initialiser; members are
  // built in declaration order.
  test::LoopbackServer server;
  // "/google" is never registered, and the last test checks that nothing asks it; "appSite" is not
  // served and only appears inside the User-Agent header.
  test::EndpointsOverride endpoints{{"forecastPrimary", server.url("/primary")},
                                    {"forecastFallback", server.url("/fallback")},
                                    {"openaiStatus", server.url("/openai")},
                                    {"anthropicStatus", server.url("/anthropic")},
                                    {"googleCloudStatus", server.url("/google")},
                                    {"appSite", "https://meterly.example"}};

  // A test that registers the same path again replaces this answer, as the failing status pages
  // below do.
  void SetUp() override {
    server.get("/openai/api/v2/summary.json", CannedResponse::json(kAllFine));
    server.get("/anthropic/api/v2/summary.json", CannedResponse::json(kAllFine));
  }

  // Without a custom address the vendor's chain starts at its configured services.
  OfficialRadarSnapshot fetch(Vendor vendor, std::optional<std::string> custom = {}) {
    return RadarProvider::fetch(vendor, custom, kShortTimeout);
  }
};

// A custom address wins over the primary service: its probability of 55 gives the medium level,
// its host becomes sourceName, and the primary service is never asked.
TEST_F(RadarFetch, GptPrefersTheCustomAddressAndSaysWhoItIs) {
  server.get("/mine", CannedResponse::json(R"({"probability_24h":55})"));
  server.get("/primary/api/forecast", CannedResponse::json(kPrimary));
  // The surrounding spaces and newline are trimmed: sourceURL comes back as the bare address.
  const auto radar = fetch(Vendor::gpt, "  " + server.url("/mine") + "\n");
  EXPECT_EQ(radar.level, RadarLevel::medium);
  EXPECT_EQ(radar.sourceName, "127.0.0.1");
  EXPECT_EQ(radar.sourceURL, server.url("/mine"));
  ASSERT_TRUE(radar.serviceStatus);
  EXPECT_EQ(radar.serviceStatus->summary, "全部系统正常");
  EXPECT_EQ(radar.serviceStatus->pageURL, server.url("/openai"));
  EXPECT_FALSE(radar.errorMessage);
  EXPECT_TRUE(server.requests("/primary/api/forecast").empty());

  const auto mine = server.requests("/mine");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].header("Accept"), "application/json");
  // The User-Agent carries the "appSite" origin from the endpoints file in parentheses.
  EXPECT_EQ(mine[0].header("User-Agent"), "Meterly/1.0 (+https://meterly.example)");
}

// A 500 from the custom address passes control to the primary service; its sourceURL is the
// service's origin, not the forecast path, and the fallback is not asked.
TEST_F(RadarFetch, GptFallsThroughAFailingCustomAddressToThePrimaryService) {
  server.get("/mine", CannedResponse::json("{}", 500));
  server.get("/primary/api/forecast", CannedResponse::json(kPrimary));
  const auto radar = fetch(Vendor::gpt, server.url("/mine"));
  EXPECT_EQ(radar.level, RadarLevel::high);
  EXPECT_EQ(radar.prob24hPercent, 80);
  EXPECT_EQ(radar.signalNote, "置信度：高");
  EXPECT_EQ(radar.sourceName, "127.0.0.1");
  EXPECT_EQ(radar.sourceURL, server.url("/primary"));
  EXPECT_FALSE(radar.errorMessage);
  ASSERT_TRUE(radar.serviceStatus);
  EXPECT_TRUE(server.requests("/fallback/api/v1/forecast").empty());
}

// An HTML body from the primary service cannot be read as JSON, so the fallback answers; the
// primary's failure leaves no error message and no entry in sourceFailures.
TEST_F(RadarFetch, GptUsesTheFallbackWithOrWithoutStatistics) {
  server.get("/primary/api/forecast", CannedResponse::text("<html>busy</html>"));  // garbage
  server.get("/fallback/api/v1/forecast", CannedResponse::json(kFallback));
  server.get("/fallback/api/v1/stats", CannedResponse::json(kStats));
  auto radar = fetch(Vendor::gpt);
  EXPECT_EQ(radar.level, RadarLevel::medium);
  EXPECT_EQ(radar.probShortPercent, 20);
  EXPECT_EQ(radar.signalNote, "平均间隔 30 小时");
  EXPECT_EQ(radar.sourceURL, server.url("/fallback"));
  EXPECT_FALSE(radar.errorMessage);  // a later source discards the earlier failure
  ASSERT_TRUE(radar.serviceStatus);
  EXPECT_TRUE(radar.sourceFailures.empty());

  // Registered again, the statistics now fail while the forecast still succeeds: the level stays
  // medium, only the mean-gap note goes, and the 503 is recorded.
  server.get("/fallback/api/v1/stats", CannedResponse::json("{}", 503));
  radar = fetch(Vendor::gpt);
  EXPECT_EQ(radar.level, RadarLevel::medium);
  EXPECT_FALSE(radar.signalNote);
  EXPECT_FALSE(radar.errorMessage);
  // The statistics' failure is kept for the log.
  ASSERT_EQ(radar.sourceFailures.size(), 1u);
  EXPECT_TRUE(radar.sourceFailures[0].starts_with("the forecast statistics: HTTP 503"))
      << radar.sourceFailures[0];
}

// Every stage fails: an ftp custom address, a 500 from the primary, a 503 from the fallback, and a
// status page that answers an array instead of a summary object.
TEST_F(RadarFetch, GptWithEverySourceFailingReportsTheLastFailure) {
  server.get("/primary/api/forecast", CannedResponse::json("{}", 500));
  server.get("/fallback/api/v1/forecast", CannedResponse::json("{}", 503));
  server.get("/openai/api/v2/summary.json", CannedResponse::json("[1,2]"));
  auto radar = fetch(Vendor::gpt, "ftp://127.0.0.1/x");
  EXPECT_EQ(radar.verdict, "第三方雷达暂不可达");
  EXPECT_EQ(radar.level, RadarLevel::info);
  ASSERT_TRUE(radar.errorMessage);
  // The 503 comes from the fallback, the last stage asked.
  EXPECT_NE(radar.errorMessage->view().find("503"), std::string::npos) << *radar.errorMessage;
  EXPECT_EQ(radar.sourceName, "127.0.0.1");
  EXPECT_EQ(radar.sourceURL, server.url("/primary"));
  EXPECT_FALSE(radar.serviceStatus);  // the status page did not answer a summary
  EXPECT_FALSE(radar.prob24hPercent);
  // Only the status page's failure is listed; the failed forecast stages and the ftp address leave
  // no entry here.
  ASSERT_EQ(radar.sourceFailures.size(), 1u);
  EXPECT_TRUE(radar.sourceFailures[0].starts_with("the status page: ")) << radar.sourceFailures[0];
  EXPECT_GT(radar.sourceFailures[0].size(), std::string("the status page: ").size());

  // A failing custom address is remembered only until a later stage fails as well.
  server.get("/mine", CannedResponse::json("{}", 404));
  // Here the custom address is asked and fails with 404, but the fallback's later 503 replaces it
  // as the reported error.
  radar = fetch(Vendor::gpt, server.url("/mine"));
  EXPECT_NE(radar.errorMessage->view().find("503"), std::string::npos);
  EXPECT_EQ(radar.errorMessage->view().find("自定义雷达查询失败："), std::string::npos);
}

// Both services answer 200, but with JSON holding no usable forecast, so the error message is the
// generic unreachable text rather than an HTTP reason.
TEST_F(RadarFetch, GptWithUnreadableAnswersSaysNoSourceWasReached) {
  server.get("/primary/api/forecast", CannedResponse::json(R"({"official_signal":{}})"));
  server.get("/fallback/api/v1/forecast", CannedResponse::json(R"({"forecast":{}})"));
  const auto radar = fetch(Vendor::gpt);
  EXPECT_EQ(radar.verdict, "第三方雷达暂不可达");
  EXPECT_EQ(radar.errorMessage, "网络无法连接第三方重置预测服务");
  ASSERT_TRUE(radar.serviceStatus);
}

// The custom 404 is not read even though its body holds a probability; the primary and status page
// outlast the timeout, so the fallback answers and no service status is given.
TEST_F(RadarFetch, SlowSourcesTimeOutAndTheChainGoesOn) {
  server.get("/mine", CannedResponse::json(R"({"probability_24h":99})", 404));
  server.get("/primary/api/forecast", CannedResponse::json(kPrimary).after(10s));
  server.get("/fallback/api/v1/forecast", CannedResponse::json(kFallback));
  server.get("/fallback/api/v1/stats", CannedResponse::json(kStats));
  server.get("/openai/api/v2/summary.json", CannedResponse::json(kAllFine).after(10s));
  const auto radar = fetch(Vendor::gpt, server.url("/mine"));
  EXPECT_EQ(radar.level, RadarLevel::medium);
  EXPECT_EQ(radar.sourceURL, server.url("/fallback"));
  EXPECT_EQ(radar.signalNote, "平均间隔 30 小时");
  EXPECT_FALSE(radar.serviceStatus);
}

// With both forecast origins set to empty text, fetch asks neither service and gives the
// "unavailable" verdict, not the "unreachable" one.
TEST_F(RadarFetch, UnconfiguredForecastServicesAreNotAvailableAndNotAsked) {
  // Nothing to ask is no failure: the radar says no forecast site is configured.
  endpoints.set("forecastPrimary", "");
  endpoints.set("forecastFallback", "");
  auto radar = fetch(Vendor::gpt);
  EXPECT_EQ(radar.verdict, "第三方雷达暂不可用");
  EXPECT_EQ(radar.level, RadarLevel::info);
  EXPECT_EQ(radar.signalNote, RadarProvider::noForecastSiteText);
  EXPECT_FALSE(radar.errorMessage);
  EXPECT_FALSE(radar.sourceName);
  EXPECT_FALSE(radar.sourceURL);
  EXPECT_TRUE(radar.serviceStatus);
  EXPECT_EQ(server.requestCount(), 1u);  // the status page only

  // A custom address that fails is a failure all the same.
  server.get("/mine", CannedResponse::json("{}", 500));
  // Three requests in all: the status page from the first fetch, then the custom address and the
  // status page again.
  radar = fetch(Vendor::gpt, server.url("/mine"));
  EXPECT_EQ(radar.verdict, "第三方雷达暂不可达");
  ASSERT_TRUE(radar.errorMessage);
  EXPECT_TRUE(radar.errorMessage->view().starts_with("自定义雷达查询失败")) << *radar.errorMessage;
  EXPECT_EQ(server.requests("/mine").size(), 1u);
  EXPECT_EQ(server.requestCount(), 3u);  // and the status page again
}

// For Claude the verdict comes from the status page: one degraded component outweighs an indicator
// of "none", an indicator of "None" is not read as "none", and a 502 gives the info level and no
// serviceStatus.
TEST_F(RadarFetch, ClaudeVerdictFromTheStatusPage) {
  struct Case { const char* name; std::optional<std::string> page; RadarLevel level;
                const char* verdict; };
  const Case cases[] = {
      {"all fine", kAllFine, RadarLevel::low, "官方服务正常"},
      {"one degraded component",
       R"({"status":{"indicator":"none"},"components":[{"name":"Claude.ai","status":"degraded_performance"}]})",
       RadarLevel::high, "官方服务异常（可能影响限额）"},
      {"indicator differing in case", R"({"status":{"indicator":"None"}})", RadarLevel::high,
       "官方服务异常（可能影响限额）"},
      {"unreachable", std::nullopt, RadarLevel::info, "无法获取官方状态"},
  };
  for (const Case& t : cases) {
    if (t.page) {
      server.get("/anthropic/api/v2/summary.json", CannedResponse::json(*t.page));
    } else {
      server.get("/anthropic/api/v2/summary.json", CannedResponse::json("{}", 502));
    }
    // A custom address of blanks only counts as none, so the status page decides.
    const auto radar = fetch(Vendor::claude, " \t");
    EXPECT_EQ(radar.vendor, Vendor::claude) << t.name;
    EXPECT_EQ(radar.level, t.level) << t.name;
    EXPECT_EQ(radar.verdict, t.verdict) << t.name;
    EXPECT_EQ(radar.serviceStatus.has_value(), t.page.has_value()) << t.name;
    EXPECT_EQ(radar.signalNote, "Claude 按个人 5h / 每周滚动窗口自动重置");
    EXPECT_EQ(radar.sourceName, "127.0.0.1");
    EXPECT_EQ(radar.sourceURL, server.url("/anthropic"));
    EXPECT_FALSE(radar.errorMessage);
    // A status page that said nothing gives why, for the log only.
    if (t.page) {
      EXPECT_TRUE(radar.sourceFailures.empty()) << t.name;
    } else {
      // The failure text is the stage name, the HTTP code, a full-width colon and the response
      // body.
      EXPECT_EQ(radar.sourceFailures, std::vector<std::string>{"the status page: HTTP 502：{}"})
          << t.name;
    }
  }
}

// A custom document with an open window flag gives the active level and takes its verdict from
// "message"; Claude still gets a status summary, Antigravity none.
TEST_F(RadarFetch, ClaudeAndAntigravityCustomAddresses) {
  server.get("/mine", CannedResponse::json(R"({"status":{"window_open":1},"message":"重置中"})"));
  auto claude = fetch(Vendor::claude, server.url("/mine"));
  EXPECT_EQ(claude.level, RadarLevel::active);
  EXPECT_EQ(claude.verdict, "重置中");
  EXPECT_TRUE(claude.serviceStatus);
  auto agy = fetch(Vendor::antigravity, server.url("/mine"));
  EXPECT_EQ(agy.vendor, Vendor::antigravity);
  EXPECT_EQ(agy.verdict, "重置中");
  EXPECT_FALSE(agy.serviceStatus);

  // A 404, a non-HTTP scheme, a blank address and a non-JSON body all fail quietly: Antigravity
  // falls back to its fixed info verdict and Claude to its status-page verdict, with no error
  // message.
  for (const std::string& custom : {server.url("/missing"), std::string("ftp://127.0.0.1/mine"),
                                   std::string("   "), server.url("/garbage")}) {
    // Registered before each fetch; "/missing" stays unregistered throughout.
    server.get("/garbage", CannedResponse::text("not json"));
    agy = fetch(Vendor::antigravity, custom);
    EXPECT_EQ(agy.verdict, "各模型按独立窗口重置") << custom;
    EXPECT_EQ(agy.level, RadarLevel::info);
    EXPECT_EQ(agy.signalNote, "可在设置中填写自定义第三方重置雷达 URL");
    EXPECT_EQ(agy.sourceName, "Google 状态页");
    EXPECT_EQ(agy.sourceURL, server.url("/google"));
    EXPECT_FALSE(agy.errorMessage);
    claude = fetch(Vendor::claude, custom);
    EXPECT_EQ(claude.verdict, "官方服务正常") << custom;
  }
  // The Google status origin only names the source; it is never requested.
  EXPECT_TRUE(server.requests("/google").empty());
}

}  // namespace
}  // namespace meterly
