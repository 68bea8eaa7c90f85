/*
 * Tests what the provider shows when the online usage cannot be fetched. The rate-limit windows
 * and token counts then come from the local session log and are marked as a local snapshot, while
 * the reason for the failure goes into the message and the state stays ok. A last test checks that
 * online windows still win when both sources exist.
 */
#include <gtest/gtest.h>

#include "providers/codex/CodexProviderFixture.h"

namespace meterly {
namespace {

using namespace test::codex;

// auth.json holds only an API key, so nothing is requested. The windows, tallies and metrics all
// come from the log written an hour before now.
TEST_F(CodexProviderTest, ApiKeyLoginFallsBackOnTheLocalRecord) {
  writeAuth(R"({"OPENAI_API_KEY": "sk-test-not-a-real-key"})");
  writeSessionLog(now + 2 * hour);
  const ProviderSnapshot snapshot = fetch(options());

  EXPECT_EQ(snapshot.state, SnapshotState::ok);
  // Because local data exists, the login problem becomes the reason after the failure prefix
  // instead of being thrown.
  EXPECT_EQ(snapshot.message, std::string("额度获取失败：") + apiKeyLogin);
  EXPECT_EQ(snapshot.headline, std::nullopt);
  EXPECT_EQ(snapshot.planType, std::nullopt);
  EXPECT_TRUE(snapshot.expiries.empty());
  EXPECT_EQ(server.requestCount(), 0u);

  EXPECT_EQ(titles(snapshot.windows), (std::vector<std::string>{"5 小时窗口", "每周"}));
  EXPECT_DOUBLE_EQ(snapshot.windows[0].usedPercent, 64);
  EXPECT_EQ(snapshot.windows[0].resetsAt, now + 2 * hour);
  EXPECT_EQ(snapshot.windows[0].note, "本地快照");
  // The log line is stamped now - hour, and its weekly window resets 86400 s after that stamp.
  EXPECT_EQ(snapshot.windows[1].resetsAt, now - hour + day);
  EXPECT_EQ(snapshot.windows[1].note, "本地快照");

  // Input excludes the 8000 cached tokens: 12000 - 8000 = 4000. The single token_count line counts
  // as one request, and 4000 + 8000 + 900 gives the 12.9K shown below.
  const TokenTally expected{.input = 4000, .output = 900, .cacheRead = 8000, .requests = 1};
  EXPECT_EQ(snapshot.periodTokens, expected);
  EXPECT_EQ(snapshot.periodTokensLabel, "近 7 天");
  EXPECT_TRUE(snapshot.todayTokens);
  EXPECT_TRUE(snapshot.todayEstimatedCostUSD);
  EXPECT_EQ(snapshot.monthCostUSD, std::nullopt);
  ASSERT_EQ(snapshot.metrics.size(), 2u);
  EXPECT_EQ(snapshot.metrics[1].label, "近 7 天 Token（本机日志）");
  EXPECT_EQ(snapshot.metrics[1].value, "12.9K");
}

TEST_F(CodexProviderTest, LocalWindowThatHasResetShowsZero) {
  server.get(usagePath, CannedResponse::json(R"({"detail": "expired"})", 401));
  // The logged primary window reset ten minutes ago, so it drops to 0% with no reset time, while
  // the weekly window keeps its plain note.
  writeSessionLog(now - 10 * 60);
  const ProviderSnapshot snapshot = fetch(options());
  EXPECT_EQ(snapshot.message, std::string("额度获取失败：") + expiredToken);
  ASSERT_EQ(snapshot.windows.size(), 2u);
  EXPECT_DOUBLE_EQ(snapshot.windows[0].usedPercent, 0);
  EXPECT_EQ(snapshot.windows[0].resetsAt, std::nullopt);
  EXPECT_EQ(snapshot.windows[0].note, "窗口已重置（本地快照）");
  EXPECT_EQ(snapshot.windows[1].note, "本地快照");
}

TEST_F(CodexProviderTest, FailedUsageDropsTheOtherAnswers) {
  serveAll();
  server.get(usagePath, CannedResponse::json("{}", 500));
  // The accounts answer claims a pro tier, yet once usage fails neither it nor the reset credits
  // are used: plan, headline and expiry come from the login token.
  server.get(accountsPath,
             CannedResponse::json(R"({"accounts": {"default": {"entitlement": {"tier": "pro"}}}})"));
  writeSessionLog(now + hour);
  const ProviderSnapshot snapshot = fetch(options());
  // A non-empty body is appended after the status.
  EXPECT_EQ(snapshot.message, "额度获取失败：HTTP 500：{}");
  EXPECT_EQ(snapshot.headline, "套餐：Plus · dev@example.com");
  EXPECT_EQ(snapshot.planType, "plus");
  EXPECT_TRUE(snapshot.accountNotes.empty());
  ASSERT_EQ(snapshot.expiries.size(), 1u);
  EXPECT_EQ(snapshot.expiries[0].date, claimsUntil);
}

TEST_F(CodexProviderTest, OnlineWindowsWinOverANewerLocalRecord) {
  serveAll();
  writeSessionLog(now + hour);
  const ProviderSnapshot snapshot = fetch(options());
  // The online answer supplies all three windows without a local-snapshot note, even though the
  // log's reset time lies ahead.
  EXPECT_EQ(titles(snapshot.windows),
            (std::vector<std::string>{"5 小时窗口", "每周", "代码审查 · 每周"}));
  EXPECT_EQ(snapshot.windows[0].note, std::nullopt);
  // The local tallies still join the online answer.
  ASSERT_EQ(snapshot.metrics.size(), 3u);
  EXPECT_EQ(snapshot.metrics[1].label, "今日 Token（本机日志）");
  EXPECT_TRUE(snapshot.todayTokens);
}

}  // namespace
}  // namespace meterly
