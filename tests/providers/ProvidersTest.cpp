#include <gtest/gtest.h>

#include <stdexcept>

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
