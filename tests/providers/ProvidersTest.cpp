#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/alerts/UsageAlertEngine.h"
#include "core/model/ProviderError.h"
#include "core/util/Http.h"
#include "providers/Providers.h"

namespace meterly {
namespace {

TEST(ProvidersTest, ProviderErrorsKeepTheirStateAndText) {
  const auto notConfigured = Providers::guarded(ProviderKind::anthropicAPI, []() -> ProviderSnapshot {
    throw ProviderError::notConfigured("未配置 Anthropic Admin Key（点右上角齿轮填写）");
  });
  EXPECT_EQ(notConfigured.kind, ProviderKind::anthropicAPI);
  EXPECT_EQ(notConfigured.state, SnapshotState::notConfigured);
  EXPECT_EQ(notConfigured.message, "未配置 Anthropic Admin Key（点右上角齿轮填写）");
  EXPECT_TRUE(notConfigured.windows.empty());
  EXPECT_FALSE(notConfigured.headline);

  const auto failed = Providers::guarded(ProviderKind::codex, []() -> ProviderSnapshot {
    throw ProviderError::failed("x");
  });
  EXPECT_EQ(failed.state, SnapshotState::error);
  EXPECT_EQ(failed.message, "x");
}

TEST(ProvidersTest, OtherErrorsBecomeErrorSnapshotsWithTheirDescription) {
  const auto status = Providers::guarded(ProviderKind::claude, []() -> ProviderSnapshot {
    throw HTTPStatusError(401, R"({"error":{"message":"bad key"}})");
  });
  EXPECT_EQ(status.state, SnapshotState::error);
  EXPECT_EQ(status.message, "认证失败（HTTP 401）：bad key");

  const auto other = Providers::guarded(ProviderKind::antigravity, []() -> ProviderSnapshot {
    throw std::runtime_error("boom");
  });
  EXPECT_EQ(other.state, SnapshotState::error);
  EXPECT_EQ(other.message, "boom");
  EXPECT_EQ(other.kind, ProviderKind::antigravity);
}

TEST(ProvidersTest, ReturnedSnapshotsPassThroughUntouched) {
  ProviderSnapshot own;
  own.kind = ProviderKind::codex;
  own.state = SnapshotState::error;
  own.message = ShownText::literal("自己的错误");
  own.headline = ShownText::literal("套餐：plus");
  const auto result = Providers::guarded(ProviderKind::codex, [&] { return own; });
  EXPECT_EQ(result.state, SnapshotState::error);
  EXPECT_EQ(result.message, "自己的错误");
  EXPECT_EQ(result.headline, "套餐：plus");
}

TEST(ProvidersTest, KeyLikeStringsInEveryErrorTextAreMasked) {
  const std::string quoted =
      "upstream said: aws_secret_access_key=wJalrXUtnFEMI/K7MDENG Cookie: sid=0a1b2c3d4e5f";
  const std::string shown = "upstream said: aws_secret_access_key=*** Cookie: ***";
  struct Case {
    const char* name;
    std::function<ProviderSnapshot()> fetch;
  };
  const Case cases[] = {
      {"provider error", [&]() -> ProviderSnapshot { throw ProviderError::failed(quoted); }},
      {"not configured", [&]() -> ProviderSnapshot { throw ProviderError::notConfigured(quoted); }},
      {"status error", [&]() -> ProviderSnapshot {
         throw HTTPStatusError(500, R"({"message":")" + quoted + R"("})");
       }},
      {"any other error", [&]() -> ProviderSnapshot { throw std::runtime_error(quoted); }},
      {"message of a returned snapshot", [&] {
         ProviderSnapshot own;
         own.message = ShownText::clean("额度获取失败：" + quoted);
         return own;
       }},
  };
  for (const Case& c : cases) {
    const auto snapshot = Providers::guarded(ProviderKind::codex, c.fetch);
    ASSERT_TRUE(snapshot.message) << c.name;
    EXPECT_TRUE(snapshot.message->view().ends_with(shown)) << c.name << ": " << *snapshot.message;
  }
}

// Every source answering with many low windows: each keeps its first ones, and together they fit
// in the alerts' memory, so a second evaluation of the same answers notifies nothing.
TEST(ProvidersTest, EachSourceKeepsBoundedWindowsThatTheAlertsRemember) {
  const Date now(1'760'000'000);
  std::map<ProviderKind, ProviderSnapshot> snapshots;
  std::set<ProviderKind> enabled;
  for (ProviderKind kind : allCases<ProviderKind>()) {
    ProviderSnapshot answer;
    answer.kind = kind;
    for (int i = 0; i < 70; ++i) {
      answer.windows.push_back({.title = ShownText::clean("窗口 " + std::to_string(i)), .usedPercent = 95});
    }
    const ProviderSnapshot kept = Providers::guarded(kind, [&] { return answer; });
    ASSERT_EQ(kept.windows.size(), Providers::maxWindowsPerSource);
    EXPECT_EQ(kept.windows.front(), answer.windows.front());
    EXPECT_EQ(kept.windows.back(), answer.windows[Providers::maxWindowsPerSource - 1]);
    snapshots[kind] = kept;
    enabled.insert(kind);
  }

  const UsageAlertConfig config;
  auto first = UsageAlertEngine::evaluate(snapshots, enabled, config, {}, now);
  EXPECT_EQ(first.events.size(), Providers::maxWindowsPerSource * enabled.size());
  const auto second = UsageAlertEngine::evaluate(snapshots, enabled, config, first.nextStates,
                                                 now + 60);
  EXPECT_TRUE(second.events.empty()) << second.events.size();
  EXPECT_EQ(second.nextStates.size(), first.events.size());
}

// Windows of one answer that share a title are told apart by a number after the repeated title,
// the first keeping its own, whatever made them alike; the numbers avoid the other titles.
TEST(ProvidersTest, WindowsThatShareATitleAreNumbered) {
  const std::string cut(ShownText::maxCharacters + 20, 'k');
  struct Case {
    const char* name;
    std::vector<std::string> titles;  // as the source read them
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"unique titles stay", {"5 小时窗口", "每周"}, {"5 小时窗口", "每周"}},
      {"two unnamed add-on limits",
       {"5 小时窗口", "附加额度 · 5 小时窗口", "附加额度 · 5 小时窗口", "附加额度 · 5 小时窗口"},
       {"5 小时窗口", "附加额度 · 5 小时窗口", "附加额度 · 5 小时窗口 (2)", "附加额度 · 5 小时窗口 (3)"}},
      {"alike once cleaned", {"key\x07" "a", "key\x1b" "a"}, {"keya", "keya (2)"}},
      {"a number another title holds is passed over",
       {"每周", "每周", "每周 (2)"},
       {"每周", "每周 (3)", "每周 (2)"}},
      {"alike after the cut",
       {cut + "a", cut + "b"},
       {std::string(ShownText::maxCharacters - 1, 'k') + "…",
        std::string(ShownText::maxCharacters - 5, 'k') + "… (2)"}},
  };
  for (const Case& c : cases) {
    ProviderSnapshot answer;
    answer.kind = ProviderKind::codex;
    for (const std::string& title : c.titles) {
      answer.windows.push_back({.title = ShownText::clean(title), .usedPercent = 50});
    }
    const ProviderSnapshot shown = Providers::guarded(ProviderKind::codex, [&] { return answer; });
    std::vector<std::string> titles;
    for (const QuotaWindow& window : shown.windows) titles.push_back(window.title);
    EXPECT_EQ(titles, c.expected) << c.name;
    ASSERT_EQ(shown.windows.size(), answer.windows.size()) << c.name;
    for (std::size_t i = 0; i < shown.windows.size(); ++i) {
      EXPECT_EQ(shown.windows[i].id, answer.windows[i].id) << c.name;
    }
  }
}

TEST(ProvidersTest, AdminApiWithoutKeyIsNotConfigured) {
  for (const auto& key : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    ProviderContext ctx;
    if (key) ctx.secrets[ProviderKind::anthropicAPI] = *key;
    ctx.anthropicBudget = 100;
    const auto snapshot = Providers::snapshot(ProviderKind::anthropicAPI, ctx);
    EXPECT_EQ(snapshot.state, SnapshotState::notConfigured);
    EXPECT_EQ(snapshot.message, "未配置 Anthropic Admin Key（点右上角齿轮填写）");
  }
}

}  // namespace
}  // namespace meterly
