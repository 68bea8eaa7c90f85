#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/logs/LocalLogSummaries.h"
#include "core/model/ProviderError.h"
#include "providers/claude/ClaudeProvider.h"
#include "support/LoopbackServer.h"

namespace meterly {
namespace {

using test::CannedResponse;
using test::LoopbackServer;

constexpr const char* token = "sk-ant-oat01-SECRET-token-value";
constexpr const char* revokedText = "登录令牌已失效，打开一次 Claude Code 即可刷新";
constexpr const char* expiredText = "登录令牌已过期，打开一次 Claude Code 即可自动刷新";
constexpr const char* notFoundText = "未找到 Claude Code 登录凭据（请先安装并登录 Claude Code）";
constexpr const char* unreadableText = "Claude Code 凭据格式无法识别（请重新登录 Claude Code）";
constexpr const char* prefix = "额度获取失败：";

const Date now(1767225600);  // 2026-01-01T00:00:00Z

// The answer of a Max subscriber in the middle of a week.
constexpr const char* realisticAnswer = R"({
  "five_hour": {"utilization": 37.0, "resets_at": "2026-01-01T03:59:59.771647+00:00"},
  "seven_day": {"utilization": 64.0, "resets_at": "2026-01-04T10:00:00+00:00"},
  "seven_day_oauth_apps": null,
  "seven_day_opus": {"utilization": 0.0, "resets_at": null},
  "seven_day_sonnet": {"utilization": 12.0, "resets_at": "2026-01-04T10:00:00+00:00"},
  "iguana_necktie": null,
  "extra_usage": {"is_enabled": true, "monthly_limit": 5000, "used_credits": 1275.0,
                  "utilization": 25.5},
  "current_period_end": "2026-01-20T00:00:00Z"
})";

// Metric rows without their identities.
std::vector<std::string> rows(const std::vector<Metric>& metrics) {
  std::vector<std::string> result;
  for (const Metric& metric : metrics) {
    result.push_back(metric.label + "|" + metric.value + "|" + textOr(metric.detail, "-") +
                     (metric.isCredits ? "|credits" : ""));
  }
  return result;
}

ClaudeProvider::Credentials maxLogin() {
  ClaudeProvider::Credentials credentials;
  credentials.accessToken = token;
  credentials.expiresAt = now + 3600;
  credentials.subscription = ShownText::literal("max");
  credentials.rateLimitTier = ShownText::literal("default_claude_max_20x");
  return credentials;
}

LocalUsageSummary activeSummary() {
  LocalUsageSummary summary;
  summary.today = TokenTally{1200, 3400, 50000, 2000, 7};
  summary.last7Days = TokenTally{9000, 21000, 900000, 40000, 55};
  summary.todayCostUSD = 0.42;
  summary.last7DaysCostUSD = 3.5;
  return summary;
}

class ClaudeFetch : public ::testing::Test {
 protected:
  ClaudeFetch() {
    options.now = now;
    options.origin = server.origin();
    options.credentials = [this] { return login; };
    options.localSummary = [this](Date at) {
      EXPECT_EQ(at, now);
      return summary;
    };
    // Short limits keep the slow-server test quick.
    options.session.requestTimeout = 0.3;
    options.session.resourceTimeout = 0.6;
    options.requestTimeout = 0.3;
  }

  // The fetch's failure as "kind:text", or the snapshot's message (empty when none) when it
  // returned one.
  std::string outcome() {
    try {
      snapshot = ClaudeProvider::fetch(options);
      return textOr(snapshot->message, "");
    } catch (const ProviderError& error) {
      return std::string(error.kind() == ProviderError::Kind::notConfigured ? "notConfigured:"
                                                                            : "failed:") +
             error.what();
    }
  }

  LoopbackServer server;
  ClaudeProvider::FetchOptions options;
  ClaudeProvider::Credentials login = maxLogin();
  LocalUsageSummary summary;
  std::optional<ProviderSnapshot> snapshot;
};

TEST_F(ClaudeFetch, ARealisticAnswerGivesWindowsPlanAndRenewal) {
  server.get(ClaudeProvider::usagePath, CannedResponse::json(realisticAnswer));
  summary = activeSummary();
  EXPECT_EQ(outcome(), "");
  ASSERT_TRUE(snapshot);

  const auto requests = server.requests(ClaudeProvider::usagePath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + token);
  EXPECT_EQ(requests[0].header("anthropic-beta"), "oauth-2025-04-20");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("User-Agent"), "claude-code/2.0.0 (Meterly)");

  EXPECT_EQ(snapshot->kind, ProviderKind::claude);
  EXPECT_EQ(snapshot->state, SnapshotState::ok);
  EXPECT_EQ(snapshot->headline, "套餐：Max (20x)");
  EXPECT_EQ(snapshot->planType, "max");
  EXPECT_EQ(snapshot->updatedAt, now);
  std::vector<std::string> titles;
  for (const QuotaWindow& window : snapshot->windows) titles.push_back(window.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"5 小时窗口", "每周 · 全部模型", "每周 · Opus",
                                              "每周 · Sonnet", "额外用量（按月）"}));
  EXPECT_EQ(snapshot->windows[1].usedPercent, 64);
  ASSERT_TRUE(snapshot->windows[1].resetsAt);
  EXPECT_EQ(snapshot->windows[1].resetsAt->seconds, now.seconds + 3 * 86400 + 36000);
  EXPECT_FALSE(snapshot->windows[2].resetsAt);
  EXPECT_EQ(snapshot->windows[4].usedPercent, 25.5);

  ASSERT_EQ(snapshot->expiries.size(), 1u);
  EXPECT_EQ(snapshot->expiries[0].label, "套餐到期");
  EXPECT_EQ(snapshot->expiries[0].kind, ExpiryKind::membership);
  EXPECT_EQ(snapshot->expiries[0].date.seconds, now.seconds + 19 * 86400);

  EXPECT_EQ(snapshot->todayTokens, summary.today);
  EXPECT_EQ(snapshot->todayEstimatedCostUSD, 0.42);
  EXPECT_EQ(snapshot->periodTokensLabel, "近 7 天");
  EXPECT_EQ(snapshot->periodTokens, summary.last7Days);
  EXPECT_FALSE(snapshot->monthCostUSD);
  EXPECT_FALSE(snapshot->tokenDetail);
  EXPECT_EQ(rows(snapshot->metrics), rows(LocalLogSummaries::metrics(summary)));
  EXPECT_TRUE(snapshot->accountNotes.empty());
}

TEST_F(ClaudeFetch, FailedRequestsKeepTheLocalDataOrThrow) {
  struct Case {
    const char* name;
    CannedResponse answer;
    std::string failure;  // the recorded kind and text
  };
  const std::vector<Case> cases = {
      {"401", CannedResponse::json(R"({"type":"error","error":{"type":"authentication_error",)"
                                   R"("message":"OAuth token has expired."}})", 401),
       std::string("failed:") + revokedText},
      {"403", CannedResponse::json(R"({"error":{"message":"bad scope"}})", 403),
       "failed:认证失败（HTTP 403）：bad scope"},
      {"429", CannedResponse::json(R"({"error":{"message":"rate limited"}})", 429),
       "failed:请求过于频繁（HTTP 429），稍后再试"},
      {"500 empty", CannedResponse::text("", 500), "failed:HTTP 500"},
      {"503 detail", CannedResponse::json("{\"detail\":\" busy \\n\"}", 503), "failed:HTTP 503：busy"},
      {"html", CannedResponse::text("<html>oops</html>"), "failed:响应不是有效的 JSON"},
      {"array", CannedResponse::json("[1,2]"), "failed:响应不是有效的 JSON"},
      {"truncated", CannedResponse::json(R"({"five_hour": {"utilization": 3)"),
       "failed:响应不是有效的 JSON"},
  };
  for (const Case& c : cases) {
    server.get(ClaudeProvider::usagePath, c.answer);

    summary = LocalUsageSummary{};
    EXPECT_EQ(outcome(), c.failure) << c.name << " without local data";

    summary = activeSummary();
    const std::string text = c.failure.substr(c.failure.find(':') + 1);
    EXPECT_EQ(outcome(), prefix + text) << c.name << " with local data";
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->state, SnapshotState::ok) << c.name;
    EXPECT_TRUE(snapshot->windows.empty()) << c.name;
    EXPECT_EQ(snapshot->headline, "套餐：Max (20x)") << c.name;
    EXPECT_EQ(snapshot->periodTokens, summary.last7Days) << c.name;
    EXPECT_EQ(rows(snapshot->metrics), rows(LocalLogSummaries::metrics(summary))) << c.name;
    snapshot.reset();
  }
  EXPECT_EQ(server.requests(ClaudeProvider::usagePath).size(), 2 * cases.size());
}

TEST_F(ClaudeFetch, AnAnswerWithoutWindowsNeedsLocalActivity) {
  server.get(ClaudeProvider::usagePath,
             CannedResponse::json(R"({"current_period_end": "2026-01-20T00:00:00Z",
                                      "seven_day_opus": null})"));
  EXPECT_EQ(outcome(), "failed:没有可显示的数据");

  // Requests alone count as activity.
  summary.last7Days.requests = 3;
  EXPECT_EQ(outcome(), "");
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->windows.empty());
  EXPECT_EQ(snapshot->expiries.size(), 1u);
  EXPECT_EQ(snapshot->periodTokens, summary.last7Days);
}

TEST_F(ClaudeFetch, WithoutLocalActivityNoTallyIsSet) {
  server.get(ClaudeProvider::usagePath, CannedResponse::json(R"({"five_hour": {"utilization": 5}})"));
  EXPECT_EQ(outcome(), "");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->windows.size(), 1u);
  EXPECT_FALSE(snapshot->todayTokens);
  EXPECT_FALSE(snapshot->todayEstimatedCostUSD);
  EXPECT_FALSE(snapshot->periodTokensLabel);
  EXPECT_FALSE(snapshot->periodTokens);
  EXPECT_TRUE(snapshot->metrics.empty());
}

TEST_F(ClaudeFetch, LoginProblemsSendNoRequest) {
  server.get(ClaudeProvider::usagePath, CannedResponse::json(realisticAnswer));
  struct Case {
    const char* name;
    std::function<ClaudeProvider::Credentials()> credentials;
    std::string failure;
    std::optional<std::string> headline;  // with local data
  };
  const std::vector<Case> cases = {
      {"no login", [] () -> ClaudeProvider::Credentials {
         throw ProviderError::notConfigured(notFoundText);
       }, std::string("notConfigured:") + notFoundText, std::nullopt},
      {"unreadable login", [] () -> ClaudeProvider::Credentials {
         throw ProviderError::notConfigured(unreadableText);
       }, std::string("notConfigured:") + unreadableText, std::nullopt},
      {"expired", [] {
         auto credentials = maxLogin();
         credentials.expiresAt = now - 1;
         return credentials;
       }, std::string("failed:") + expiredText, "套餐：Max (20x)"},
      {"token with a line break", [] {
         auto credentials = maxLogin();
         credentials.accessToken = "abc\r\nX-Injected: 1";
         credentials.subscription = ShownText::literal("pro");
         credentials.rateLimitTier.reset();
         return credentials;
       }, std::string("notConfigured:") + unreadableText, "套餐：Pro"},
  };
  for (const Case& c : cases) {
    options.credentials = c.credentials;
    summary = LocalUsageSummary{};
    EXPECT_EQ(outcome(), c.failure) << c.name;

    summary = activeSummary();
    EXPECT_EQ(outcome(), prefix + c.failure.substr(c.failure.find(':') + 1)) << c.name;
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->state, SnapshotState::ok) << c.name;
    EXPECT_EQ(snapshot->headline, c.headline) << c.name;
    EXPECT_TRUE(snapshot->windows.empty()) << c.name;
    EXPECT_TRUE(snapshot->expiries.empty()) << c.name;
    EXPECT_EQ(snapshot->todayTokens, summary.today) << c.name;
    snapshot.reset();
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ClaudeFetch, ATokenExpiringNowIsStillUsed) {
  server.get(ClaudeProvider::usagePath, CannedResponse::json(realisticAnswer));
  login.expiresAt = now;
  EXPECT_EQ(outcome(), "");
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ClaudeFetch, ASlowOrMissingServerFailsWithinTheTimeLimit) {
  CannedResponse slow = CannedResponse::json(realisticAnswer);
  slow.delay = std::chrono::seconds(20);
  server.get(ClaudeProvider::usagePath, slow);
  const std::string failure = outcome();
  EXPECT_TRUE(failure.starts_with("failed:")) << failure;
  EXPECT_GT(failure.size(), std::string("failed:").size());

  // A refused connection.
  server.stop();
  summary = activeSummary();
  const std::string message = outcome();
  EXPECT_TRUE(message.starts_with(prefix)) << message;
}

TEST_F(ClaudeFetch, TheTokenNeverAppearsInTheMessage) {
  server.handle("GET", ClaudeProvider::usagePath, [](const test::RecordedRequest& request) {
    return CannedResponse::json(
        R"({"error":{"message":"rejected )" + request.header("Authorization").value_or("") + "\"}}",
        400);
  });
  const std::string failure = outcome();
  EXPECT_EQ(failure.find(token), std::string::npos) << failure;
  EXPECT_TRUE(failure.starts_with("failed:HTTP 400：rejected Bearer ***")) << failure;

  // The error text is cut after 160 characters, in the middle of the echoed token: the part that
  // is left is masked too.
  server.handle("GET", ClaudeProvider::usagePath, [](const test::RecordedRequest& request) {
    return CannedResponse::json(R"({"error":{"message":")" + std::string(135, 'x') + " " +
                                    request.header("Authorization").value_or("") + "\"}}",
                                400);
  });
  const std::string cut = outcome();
  EXPECT_EQ(cut, "failed:HTTP 400：" + std::string(135, 'x') + " Bearer ***");
  EXPECT_EQ(cut.find(std::string(token).substr(0, 10)), std::string::npos) << cut;
}

}  // namespace
}  // namespace meterly
