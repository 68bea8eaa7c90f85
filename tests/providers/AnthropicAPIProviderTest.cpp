#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/ProviderError.h"
#include "core/util/Http.h"
#include "providers/Providers.h"
#include "providers/anthropic/AnthropicAPIProvider.h"
#include "support/EndpointsOverride.h"
#include "support/FixedClock.h"
#include "support/LoopbackServer.h"

namespace meterly {
namespace {

using test::CannedResponse;
using test::FixedClock;
using test::LoopbackServer;
using test::RecordedRequest;
using test::utc;
using namespace std::chrono_literals;

const std::string kUsagePath = "/v1/organizations/usage_report/messages";
const std::string kCostPath = "/v1/organizations/cost_report";
const std::string kKey = "sk-ant-admin01-Zq8vT3xYw-test";
// The settings a fetch of the dispatcher gets: the key, and no budget.
const ProviderContext kKeyContext{{{ProviderKind::anthropicAPI, kKey}}, 0};

// Three usage pages and two cost pages of March 2025, shaped like the Admin API's answers.
const std::map<std::string, std::string> kUsagePages{
    {"", R"({"data":[
        {"starting_at":"2025-03-01T00:00:00Z","ending_at":"2025-03-02T00:00:00Z","results":[
          {"uncached_input_tokens":1000,"cache_creation":{"ephemeral_1h_input_tokens":0,
           "ephemeral_5m_input_tokens":300},"cache_read_input_tokens":5000,"output_tokens":200,
           "server_tool_use":{"web_search_requests":0},"api_key_id":null,"workspace_id":null,
           "model":"claude-sonnet-4-20250514","service_tier":null,"context_window":null}]},
        {"starting_at":"2025-03-02T00:00:00Z","ending_at":"2025-03-03T00:00:00Z","results":[]}],
      "has_more":true,"next_page":"page_MjAyNS0wMy0wMw=="})"},
    {"page_MjAyNS0wMy0wMw==", R"({"data":[
        {"starting_at":"2025-03-13T00:00:00Z","ending_at":"2025-03-14T00:00:00Z","results":[
          {"uncached_input_tokens":500,"cache_creation":null,"cache_read_input_tokens":0,
           "output_tokens":100,"model":"claude-opus-4-1-20250805"}]}],
      "has_more":true,"next_page":"page_MjAyNS0wMy0xNA=="})"},
    {"page_MjAyNS0wMy0xNA==", R"({"data":[
        {"starting_at":"2025-03-14T00:00:00Z","ending_at":"2025-03-15T00:00:00Z","results":[
          {"uncached_input_tokens":1200,"cache_creation":{"ephemeral_1h_input_tokens":50,
           "ephemeral_5m_input_tokens":0},"cache_read_input_tokens":100,"output_tokens":300,
           "model":"claude-sonnet-4-20250514"},
          {"uncached_input_tokens":0,"output_tokens":"40","model":"claude-3-5-haiku-20241022"}]}],
      "has_more":false,"next_page":null})"},
};
const std::map<std::string, std::string> kCostPages{
    {"", R"({"data":[{"starting_at":"2025-03-01T00:00:00Z","ending_at":"2025-03-02T00:00:00Z",
        "results":[{"currency":"USD","amount":"1234.5","workspace_id":null,"description":null,
                    "cost_type":null,"model":null,"service_tier":null,"token_type":null},
                   {"currency":"USD","amount":"100"}]}],
      "has_more":true,"next_page":"page_c2"})"},
    {"page_c2", R"({"data":[{"starting_at":"2025-03-14T00:00:00Z","ending_at":"2025-03-15T00:00:00Z",
        "results":[{"currency":"USD","amount":"99.5"}]}],"has_more":false,"next_page":null})"},
};

// A cost report of one bucket with the given amount in cents.
std::map<std::string, std::string> costOf(const std::string& cents) {
  return {{"", R"({"data":[{"starting_at":"2025-03-14T00:00:00Z","results":[{"amount":")" + cents +
                   R"("}]}],"has_more":false})"}};
}

class AnthropicAPIProviderTest : public ::testing::Test {
 protected:
  AnthropicAPIProviderTest() : endpoints{{"anthropicApi", server.origin()}} {
    // Short time-outs, so the slow-page cases end quickly.
    paging.session = HttpSession{1, 2};
    paging.pageTimeoutSeconds = 1;
  }

  // Serves `bodies` on `path` by the "page" cursor (none: the first page).
  void serve(const std::string& path, std::map<std::string, std::string> bodies) {
    server.handle("GET", path, [bodies = std::move(bodies)](const RecordedRequest& request) {
      const auto it = bodies.find(request.queryItem("page").value_or(""));
      return it == bodies.end() ? CannedResponse::json(R"({"error":{"message":"no such page"}})", 404)
                                : CannedResponse::json(it->second);
    });
  }
  void serveMarch() {
    serve(kUsagePath, kUsagePages);
    serve(kCostPath, kCostPages);
  }

  ProviderSnapshot fetch(std::optional<std::string> key = kKey, double budget = 0,
                         Date now = utc(2025, 3, 14, 12)) {
    return AnthropicAPIProvider::fetch(key, budget, now, paging);
  }

  // The text of what the fetch throws (empty when it does not).
  std::string failure(std::optional<std::string> key = kKey, Date now = utc(2025, 3, 14, 12)) {
    try {
      fetch(std::move(key), 0, now);
    } catch (const std::exception& error) {
      return error.what();
    }
    return {};
  }

  LoopbackServer server;
  test::EndpointsOverride endpoints;
  HTTP::PagingOptions paging;
};

TEST_F(AnthropicAPIProviderTest, MultiPageReportsMakeTheMonthSnapshot) {
  serveMarch();
  const Date before = Date::now();
  const ProviderSnapshot snapshot = fetch();
  const Date after = Date::now();

  EXPECT_EQ(snapshot.kind, ProviderKind::anthropicAPI);
  EXPECT_EQ(snapshot.state, SnapshotState::ok);
  EXPECT_FALSE(snapshot.message);
  EXPECT_EQ(snapshot.headline, "本月（UTC）");
  EXPECT_TRUE(snapshot.windows.empty());
  ASSERT_EQ(snapshot.expiries.size(), 1u);
  EXPECT_EQ(snapshot.expiries[0].label, "本月账单周期重置");
  EXPECT_EQ(snapshot.expiries[0].date, utc(2025, 4, 1));
  EXPECT_EQ(snapshot.expiries[0].kind, ExpiryKind::billingReset);

  const TokenTally month{2700, 640, 5100, 350, 0};
  const TokenTally today{1200, 340, 100, 50, 0};
  EXPECT_EQ(snapshot.periodTokens, month);
  EXPECT_EQ(snapshot.periodTokensLabel, "本月");
  EXPECT_EQ(snapshot.todayTokens, today);
  EXPECT_FALSE(snapshot.todayEstimatedCostUSD);
  ASSERT_TRUE(snapshot.monthCostUSD);
  EXPECT_DOUBLE_EQ(*snapshot.monthCostUSD, 14.34);

  ASSERT_EQ(snapshot.metrics.size(), 3u);
  // Each row names the snapshot figure it repeats, which the card keys on.
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>, MetricFigure>>
      rows{
          {"本月费用", "$14.34", std::nullopt, MetricFigure::monthCost},
          {"本月 Token", "8.8K", "输入 2.7K · 缓存读 5.1K · 缓存写 350 · 输出 640",
           MetricFigure::periodTokens},
          {"今日 Token（UTC）", "1.7K", "输入 1.2K · 缓存读 100 · 缓存写 50 · 输出 340",
           MetricFigure::todayTokens},
      };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(snapshot.metrics[i].label, std::get<0>(rows[i]));
    EXPECT_EQ(snapshot.metrics[i].value, std::get<1>(rows[i]));
    EXPECT_EQ(snapshot.metrics[i].detail, std::get<2>(rows[i]));
    EXPECT_EQ(snapshot.metrics[i].figure, std::get<3>(rows[i]));
    EXPECT_FALSE(snapshot.metrics[i].isCredits);
  }
  EXPECT_NE(snapshot.metrics[1].id, snapshot.metrics[2].id);
  EXPECT_FALSE(snapshot.limitReached);
  EXPECT_FALSE(snapshot.membershipExpired);
  EXPECT_FALSE(snapshot.planType);
  EXPECT_TRUE(snapshot.accountNotes.empty());
  // Stamped when the snapshot is made, not with the `now` it was given.
  EXPECT_GE(snapshot.updatedAt, before);
  EXPECT_LE(snapshot.updatedAt, after);

  ASSERT_TRUE(snapshot.tokenDetail);
  EXPECT_EQ(snapshot.tokenDetail->sourceKind, ProviderKind::anthropicAPI);
  EXPECT_EQ(snapshot.tokenDetail->vendor, Vendor::claude);
  EXPECT_EQ(snapshot.tokenDetail->sourceLabel, "Anthropic API 账单");
  EXPECT_EQ(snapshot.tokenDetail->generatedAt, utc(2025, 3, 14, 12));
  EXPECT_TRUE(snapshot.tokenDetail->hasData);
  EXPECT_EQ(snapshot.tokenDetail->month.totalTally, month);
  ASSERT_TRUE(snapshot.tokenDetail->month.actualCostUSD);
  EXPECT_DOUBLE_EQ(*snapshot.tokenDetail->month.actualCostUSD, 14.34);
}

TEST_F(AnthropicAPIProviderTest, AsksForTheMonthPageByPageWithTheKeyAndVersion) {
  serveMarch();
  fetch();

  const std::vector<std::pair<std::string, std::string>> common{
      {"starting_at", "2025-03-01T00:00:00Z"}, {"bucket_width", "1d"}, {"limit", "31"}};
  auto usageQuery = common;
  usageQuery.emplace_back("group_by[]", "model");

  const auto usage = server.requests(kUsagePath);
  ASSERT_EQ(usage.size(), 3u);
  const std::vector<std::string> usageCursors{"", "page_MjAyNS0wMy0wMw==", "page_MjAyNS0wMy0xNA=="};
  for (std::size_t i = 0; i < usage.size(); ++i) {
    auto expected = usageQuery;
    if (!usageCursors[i].empty()) expected.emplace_back("page", usageCursors[i]);
    EXPECT_EQ(usage[i].queryItems(), expected) << i;
  }
  const auto cost = server.requests(kCostPath);
  ASSERT_EQ(cost.size(), 2u);
  EXPECT_EQ(cost[0].queryItems(), common);
  auto second = common;
  second.emplace_back("page", "page_c2");
  EXPECT_EQ(cost[1].queryItems(), second);

  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("x-api-key"), kKey);
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(request.header("Accept"), "application/json");
  }
}

TEST_F(AnthropicAPIProviderTest, StopsAfterSixPagesOfEachReport) {
  std::map<std::string, std::string> endless;
  for (int i = 0; i < 10; ++i) {
    endless[i == 0 ? "" : "p" + std::to_string(i)] =
        R"({"data":[{"starting_at":"2025-03-14T00:00:00Z","results":[{"output_tokens":1,"amount":"1"}]}],
            "has_more":true,"next_page":"p)" + std::to_string(i + 1) + R"("})";
  }
  serve(kUsagePath, endless);
  serve(kCostPath, endless);
  const ProviderSnapshot snapshot = fetch();
  EXPECT_EQ(server.requests(kUsagePath).size(), 6u);
  EXPECT_EQ(server.requests(kCostPath).size(), 6u);
  EXPECT_EQ(snapshot.periodTokens->output, 6);
  EXPECT_DOUBLE_EQ(*snapshot.monthCostUSD, 0.06);
}

TEST_F(AnthropicAPIProviderTest, BudgetGivesAWindowElseTheBillingReset) {
  struct Case {
    const char* name;
    double budget;
    std::string cents;
    std::optional<double> usedPercent;  // absent: no window but the billing-reset expiry
    std::string note;
    PercentBasis basis = PercentBasis::workedOut;
    std::optional<double> monthCost = 0;  // 0: the cost of `cents`
  };
  const std::vector<Case> cases{
      {"no budget", 0, "1234", std::nullopt, ""},
      {"negative budget", -10, "1234", std::nullopt, ""},
      {"budget not a number", std::nan(""), "1234", std::nullopt, ""},
      {"within budget", 100, "1234", 12.34, "$12.34 / $100.00"},
      {"beyond budget, not clamped", 50, "7500", 150, "$75.00 / $50.00"},
      {"nothing spent", 20, "0", 0, "$0.00 / $20.00"},
      {"fraction of a cent rounds in the note only", 10, "0.5", 0.05, "$0.01 / $10.00"},
      {"spent 23 times over", 1, "2335.1", 2335.1, "$23.35 / $1.00"},
      {"a cost no account runs up", 1, "1e15", 1e15, "— / $1.00",
       PercentBasis::absurdAmount, std::nullopt},
      {"a budget no one sets", 2e12, "100", 5e-11, "$1.00 / —", PercentBasis::absurdAmount},
      {"a budget below a cent", 0.001, "100", 1e5, "$1.00 / $0.00", PercentBasis::absurdAmount},
  };
  serve(kUsagePath, {{"", R"({"data":[],"has_more":false})"}});
  for (const Case& c : cases) {
    serve(kCostPath, costOf(c.cents));
    const ProviderSnapshot snapshot = fetch(kKey, c.budget);
    if (!c.usedPercent) {
      EXPECT_TRUE(snapshot.windows.empty()) << c.name;
      ASSERT_EQ(snapshot.expiries.size(), 1u) << c.name;
      EXPECT_EQ(snapshot.expiries[0].kind, ExpiryKind::billingReset) << c.name;
      EXPECT_EQ(snapshot.expiries[0].date, utc(2025, 4, 1)) << c.name;
      continue;
    }
    EXPECT_TRUE(snapshot.expiries.empty()) << c.name;
    ASSERT_EQ(snapshot.windows.size(), 1u) << c.name;
    const QuotaWindow& window = snapshot.windows[0];
    EXPECT_EQ(window.title, "本月预算") << c.name;
    EXPECT_NEAR(window.usedPercent, *c.usedPercent, 1e-9) << c.name;
    EXPECT_EQ(window.resetsAt, utc(2025, 4, 1)) << c.name;
    EXPECT_EQ(window.note, c.note) << c.name;
    EXPECT_EQ(window.percentBasis, c.basis) << c.name;
    const std::optional<double> cost =
        c.monthCost == 0 ? std::optional<double>(std::stod(c.cents) / 100) : c.monthCost;
    EXPECT_EQ(snapshot.monthCostUSD, cost) << c.name;
  }
}

TEST_F(AnthropicAPIProviderTest, MonthIsTheUTCMonthOfNow) {
  struct Case {
    const char* name;
    Date now;
    std::string startingAt;
    Date nextMonth;
  };
  const std::vector<Case> cases{
      {"first of the month, 00:30 UTC", utc(2025, 3, 1, 0, 30), "2025-03-01T00:00:00Z",
       utc(2025, 4, 1)},
      {"evening of Jan 31 in New York is February in UTC", utc("2025-02-01T04:30:00Z"),
       "2025-02-01T00:00:00Z", utc(2025, 3, 1)},
      {"last second of the year", utc(2025, 12, 31, 23, 59, 59), "2025-12-01T00:00:00Z",
       utc(2026, 1, 1)},
      {"leap day", utc(2024, 2, 29, 12), "2024-02-01T00:00:00Z", utc(2024, 3, 1)},
  };
  serve(kUsagePath, {{"", R"({"data":[],"has_more":false})"}});
  serve(kCostPath, costOf("100"));
  for (const Case& c : cases) {
    server.clearRequests();
    const ProviderSnapshot plain = fetch(kKey, 0, c.now);
    const ProviderSnapshot budgeted = fetch(kKey, 10, c.now);
    for (const auto& request : server.requests()) {
      EXPECT_EQ(request.queryItem("starting_at"), c.startingAt) << c.name;
    }
    EXPECT_EQ(server.requestCount(), 4u) << c.name;
    ASSERT_EQ(plain.expiries.size(), 1u) << c.name;
    EXPECT_EQ(plain.expiries[0].date, c.nextMonth) << c.name;
    ASSERT_EQ(budgeted.windows.size(), 1u) << c.name;
    EXPECT_EQ(budgeted.windows[0].resetsAt, c.nextMonth) << c.name;
  }
}

TEST_F(AnthropicAPIProviderTest, TodayIsTheUTCDayOfNow) {
  serveMarch();
  // 23:59 UTC on the 13th: the bucket of the 14th has not begun, the 13th's is today's.
  const ProviderSnapshot snapshot = fetch(kKey, 0, utc(2025, 3, 13, 23, 59));
  EXPECT_EQ(snapshot.todayTokens, (TokenTally{1700, 440, 100, 50, 0}));
  EXPECT_EQ(snapshot.periodTokens, (TokenTally{2700, 640, 5100, 350, 0}));
}

TEST_F(AnthropicAPIProviderTest, EmptyMonthGivesZerosAndNoData) {
  serve(kUsagePath, {{"", R"({"data":[],"has_more":false,"next_page":null})"}});
  serve(kCostPath, {{"", R"({"data":[],"has_more":false,"next_page":null})"}});
  const ProviderSnapshot snapshot = fetch();
  EXPECT_EQ(snapshot.state, SnapshotState::ok);
  EXPECT_EQ(snapshot.periodTokens, TokenTally{});
  EXPECT_EQ(snapshot.todayTokens, TokenTally{});
  ASSERT_EQ(snapshot.metrics.size(), 3u);
  EXPECT_EQ(snapshot.metrics[0].value, "$0.00");
  EXPECT_EQ(snapshot.metrics[1].value, "0");
  EXPECT_EQ(snapshot.metrics[1].detail, "");
  EXPECT_EQ(snapshot.metrics[2].value, "0");
  ASSERT_TRUE(snapshot.tokenDetail);
  EXPECT_FALSE(snapshot.tokenDetail->hasData);
}

TEST_F(AnthropicAPIProviderTest, FailedPagesFailTheFetchWithTheirText) {
  const std::string bad = R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})";
  struct Case {
    const char* name;
    std::map<std::string, CannedResponse> usage;  // by cursor
    std::map<std::string, CannedResponse> cost;
    std::string text;
  };
  const auto ok = [](const char* body) { return CannedResponse::json(body); };
  const auto lastPage = ok(R"({"data":[],"has_more":false})");
  const auto morePage = ok(R"({"data":[],"has_more":true,"next_page":"p2"})");
  const std::vector<Case> cases{
      {"401 on usage", {{"", CannedResponse::json(bad, 401)}}, {{"", lastPage}},
       "认证失败（HTTP 401）：invalid x-api-key"},
      {"403 on cost", {{"", lastPage}},
       {{"", CannedResponse::json(R"({"error":{"message":"admin key required"}})", 403)}},
       "认证失败（HTTP 403）：admin key required"},
      {"429 on usage", {{"", CannedResponse::json(R"({"error":{"message":"slow down"}})", 429)}},
       {{"", lastPage}}, "请求过于频繁（HTTP 429），稍后再试"},
      {"500 with an empty body on cost", {{"", lastPage}}, {{"", CannedResponse::text("", 500)}},
       "HTTP 500"},
      {"500 on the second usage page", {{"", morePage}, {"p2", CannedResponse::json(
                                                                 R"({"detail":" busy\n"})", 500)}},
       {{"", lastPage}}, "HTTP 500：busy"},
      {"garbage on usage", {{"", CannedResponse::text("<html>Bad gateway</html>")}},
       {{"", lastPage}}, "响应不是有效的 JSON"},
      {"a JSON array on cost", {{"", lastPage}}, {{"", ok("[]")}}, "响应不是有效的 JSON"},
      {"truncated second cost page", {{"", lastPage}},
       {{"", morePage}, {"p2", ok(R"({"data":[{"starting_at":"2025-03-)")}},
       "响应不是有效的 JSON"},
      {"both fail: the usage error wins", {{"", CannedResponse::json(bad, 401)}},
       {{"", CannedResponse::text("", 500)}}, "认证失败（HTTP 401）：invalid x-api-key"},
  };
  for (const Case& c : cases) {
    for (const auto& [path, answers] : {std::pair{kUsagePath, c.usage}, std::pair{kCostPath, c.cost}}) {
      server.handle("GET", path, [answers = answers](const RecordedRequest& request) {
        return answers.at(request.queryItem("page").value_or(""));
      });
    }
    EXPECT_EQ(failure(), c.text) << c.name;
  }
}

TEST_F(AnthropicAPIProviderTest, DispatcherTurnsFailuresIntoErrorSnapshots) {
  serve(kUsagePath, {{"", R"({"data":[],"has_more":false})"}});
  server.get(kCostPath, CannedResponse::json(R"({"error":{"message":"invalid x-api-key"}})", 401));
  const ProviderSnapshot failed = Providers::snapshot(ProviderKind::anthropicAPI, kKeyContext);
  EXPECT_EQ(failed.state, SnapshotState::error);
  EXPECT_EQ(failed.message, "认证失败（HTTP 401）：invalid x-api-key");
  EXPECT_TRUE(failed.metrics.empty());
  EXPECT_FALSE(failed.tokenDetail);

  serveMarch();
  const ProviderSnapshot ok = Providers::snapshot(ProviderKind::anthropicAPI, kKeyContext);
  EXPECT_EQ(ok.state, SnapshotState::ok);
  EXPECT_EQ(ok.metrics.size(), 3u);
}

TEST_F(AnthropicAPIProviderTest, SlowPagesTimeOut) {
  const auto lastPage = CannedResponse::json(R"({"data":[],"has_more":false})");
  server.get(kUsagePath, CannedResponse::json(R"({"data":[],"has_more":false})").after(30s));
  server.get(kCostPath, lastPage);
  EXPECT_EQ(failure(), "请求超时。");

  // A slow second page fails the whole report.
  server.sequence("GET", kUsagePath,
                  {CannedResponse::json(R"({"data":[],"has_more":true,"next_page":"p2"})"),
                   CannedResponse::json(R"({"data":[],"has_more":false})").after(30s)});
  EXPECT_EQ(failure(), "请求超时。");
}

TEST_F(AnthropicAPIProviderTest, UsageFailureStopsTheRunningCostDownload) {
  std::mutex mutex;
  std::condition_variable changed;
  bool costArrived = false;
  bool costAnswered = false;
  bool released = false;
  // The cost report hangs until the test lets it go (or 20 s pass); the usage report fails as
  // soon as the cost request is under way.
  server.handle("GET", kCostPath, [&](const RecordedRequest&) {
    std::unique_lock lock(mutex);
    costArrived = true;
    changed.notify_all();
    changed.wait_for(lock, 20s, [&] { return released; });
    costAnswered = true;
    return CannedResponse::json(R"({"data":[],"has_more":false})");
  });
  server.handle("GET", kUsagePath, [&](const RecordedRequest&) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 20s, [&] { return costArrived; });
    return CannedResponse::json(R"({"error":{"message":"invalid x-api-key"}})", 401);
  });
  paging.session = HttpSession{60, 60};  // only the stop can end the cost download early
  paging.pageTimeoutSeconds = 60;

  const std::string text = failure();

  std::unique_lock lock(mutex);
  EXPECT_TRUE(costArrived);
  EXPECT_FALSE(costAnswered) << "the fetch waited for the cost report instead of stopping it";
  released = true;
  changed.notify_all();
  lock.unlock();
  EXPECT_EQ(text, "认证失败（HTTP 401）：invalid x-api-key");
  server.stop();
}

TEST_F(AnthropicAPIProviderTest, UnusableKeysAreNotConfiguredAndNothingIsSent) {
  struct Case {
    const char* name;
    std::optional<std::string> key;
    std::string text;
  };
  const std::string missing = "未配置 Anthropic Admin Key（点右上角齿轮填写）";
  const std::string control = "Anthropic Admin Key 含有控制字符（点右上角齿轮重新填写）";
  const std::vector<Case> cases{
      {"absent", std::nullopt, missing},
      {"empty", "", missing},
      {"line break at the end", kKey + "\n", control},
      {"header injection", kKey + "\r\nX-Evil: 1", control},
      {"tab", "sk-ant\tadmin", control},
      {"delete", "sk-ant\x7f" "admin", control},
  };
  serveMarch();
  for (const Case& c : cases) {
    try {
      fetch(c.key);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ProviderError& error) {
      EXPECT_EQ(error.kind(), ProviderError::Kind::notConfigured) << c.name;
      EXPECT_EQ(error.message(), c.text) << c.name;
    }
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AnthropicAPIProviderTest, KeyStaysWithTheOriginAndOutOfMessages) {
  // A redirect is not followed, not even within the origin.
  server.get(kUsagePath, CannedResponse::redirect(server.url("/elsewhere")));
  serve(kCostPath, kCostPages);
  server.get("/elsewhere", CannedResponse::json(R"({"data":[],"has_more":false})"));
  EXPECT_EQ(failure(), "HTTP 302");
  EXPECT_TRUE(server.requests("/elsewhere").empty());

  // A server that echoes the key does not get it printed.
  serve(kUsagePath, kUsagePages);
  server.get(kCostPath, CannedResponse::json(
                            R"({"error":{"message":"key )" + kKey + R"( is not an admin key"}})", 401));
  const std::string text = failure();
  EXPECT_EQ(text, "认证失败（HTTP 401）：key *** is not an admin key");
  const ProviderSnapshot snapshot = Providers::snapshot(ProviderKind::anthropicAPI, kKeyContext);
  EXPECT_EQ(snapshot.message, "认证失败（HTTP 401）：key *** is not an admin key");

  // The error text is cut after 160 characters, in the middle of the echoed key.
  const std::string padding(150, 'x');
  server.get(kCostPath, CannedResponse::json(
                            R"({"error":{"message":")" + padding + " " + kKey + R"("}})", 401));
  EXPECT_EQ(failure(), "认证失败（HTTP 401）：" + padding + " ***");
}

}  // namespace
}  // namespace meterly
