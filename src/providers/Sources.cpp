#include "providers/Sources.h"

#include <array>

#include "core/logs/LocalLogScanner.h"
#include "providers/anthropic/AnthropicAPIProvider.h"
#include "providers/antigravity/AntigravityProvider.h"
#include "providers/claude/ClaudeProvider.h"
#include "providers/codex/CodexProvider.h"

namespace meterly::Sources {

namespace {

// One row per source, in the order of ProviderKind. Only the Admin API reads the context; the
// others read their own logins.
const std::array<SourceDescriptor, 4> sourceTable{{
    {.kind = ProviderKind::codex,
     .storedName = rawValue(ProviderKind::codex),
     .title = "ChatGPT / Codex 订阅",
     .fetch = [](const ProviderContext&) { return CodexProvider::fetch(); },
     .tokenDetail = TokenDetailOrigin::localLogs,
     .tokenDetailLabel = "Codex CLI 日志",
     .tokenSourceTitle = "Codex CLI 日志",
     .tokenDetailNote = {},
     .usageEvents =
         [](int days, Date now) {
           return LocalLogScanner::shared().codexUsageEvents(CodexProvider::codexHome(), days, now);
         },
     .needsAdminKey = false,
     .compactWhenNotConfigured = false,
     .offersTokenHistory = true,
     .accountLabel = "当前账号"},
    {.kind = ProviderKind::claude,
     .storedName = rawValue(ProviderKind::claude),
     .title = "Claude 订阅（Claude Code）",
     .fetch = [](const ProviderContext&) { return ClaudeProvider::fetch(); },
     .tokenDetail = TokenDetailOrigin::localLogs,
     .tokenDetailLabel = "Claude Code 日志",
     .tokenSourceTitle = "Claude Code 日志",
     .tokenDetailNote = {},
     .usageEvents =
         [](int days, Date now) { return LocalLogScanner::shared().claudeUsageEvents(days, now); },
     .needsAdminKey = false,
     .compactWhenNotConfigured = false,
     .offersTokenHistory = true,
     .accountLabel = "当前账号"},
    {.kind = ProviderKind::anthropicAPI,
     .storedName = rawValue(ProviderKind::anthropicAPI),
     .title = "Anthropic API（按量计费）",
     .fetch =
         [](const ProviderContext& ctx) {
           return AnthropicAPIProvider::fetch(ctx.anthropicKey, ctx.anthropicBudget, Date::now());
         },
     .tokenDetail = TokenDetailOrigin::snapshot,
     .tokenDetailLabel = "Anthropic API 账单",
     .tokenSourceTitle = "Anthropic API",
     .tokenDetailNote = "请先在设置中配置 Anthropic Admin API Key 并刷新数据。",
     .usageEvents = nullptr,
     .needsAdminKey = true,
     .compactWhenNotConfigured = true,
     .offersTokenHistory = true,
     .accountLabel = "API 周期"},
    {.kind = ProviderKind::antigravity,
     .storedName = rawValue(ProviderKind::antigravity),
     .title = "Antigravity 模型额度",
     .fetch = [](const ProviderContext&) { return AntigravityProvider::fetch(Date::now()); },
     .tokenDetail = TokenDetailOrigin::none,
     .tokenDetailLabel = "Antigravity 本地接口",
     .tokenSourceTitle = "Antigravity 本地接口",
     .tokenDetailNote =
         "Antigravity 目前仅提供各模型组剩余额度百分比，暂未开放逐轮 Token 与费用日志。",
     .usageEvents = nullptr,
     .needsAdminKey = false,
     .compactWhenNotConfigured = false,
     .offersTokenHistory = false,
     .accountLabel = "当前账号"},
}};

}  // namespace

std::span<const SourceDescriptor> all() { return sourceTable; }

const SourceDescriptor* find(ProviderKind kind) {
  for (const SourceDescriptor& source : sourceTable) {
    if (source.kind == kind) return &source;
  }
  return nullptr;
}

const SourceDescriptor& of(ProviderKind kind) {
  const SourceDescriptor* source = find(kind);
  return source != nullptr ? *source : sourceTable.front();
}

}  // namespace meterly::Sources
