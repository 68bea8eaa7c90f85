/*
 * A constant table holds one SourceTraits row per ProviderKind, in the enumeration's order, and a
 * compile-time check stops the build when rows are missing or out of order. Every lookup goes
 * through allSourceTraits: findSourceTraits scans for the row with the given kind and yields
 * nullptr when none matches, while sourceTraits falls back to the first row so that callers always
 * get a reference.
 */
#include "core/model/SourceTraits.h"

namespace meterly {

namespace {

// One row per source, in the order of ProviderKind.
constexpr SourceTraits kTraits[] = {
    {.kind = ProviderKind::codex,
     .storedName = rawValue(ProviderKind::codex),
     .title = "ChatGPT / Codex 订阅",
     .primaryWindowWord = {},
     .limitAction = LimitAction::upgradeBelowTopTier,
     .tokenDetail = TokenDetailOrigin::localLogs,
     .tokenDetailLabel = "Codex CLI 日志",
     .tokenSourceTitle = "Codex CLI 日志",
     .tokenDetailNote = {},
     .compactWhenNotConfigured = false,
     .offersTokenHistory = true,
     .accountLabel = "当前账号",
     .secret = {}},
    {.kind = ProviderKind::claude,
     .storedName = rawValue(ProviderKind::claude),
     .title = "Claude 订阅（Claude Code）",
     .primaryWindowWord = {},
     .limitAction = LimitAction::topup,
     .tokenDetail = TokenDetailOrigin::localLogs,
     .tokenDetailLabel = "Claude Code 日志",
     .tokenSourceTitle = "Claude Code 日志",
     .tokenDetailNote = {},
     .compactWhenNotConfigured = false,
     .offersTokenHistory = true,
     .accountLabel = "当前账号",
     .secret = {}},
    {.kind = ProviderKind::anthropicAPI,
     .storedName = rawValue(ProviderKind::anthropicAPI),
     .title = "Anthropic API（按量计费）",
     .primaryWindowWord = {},
     .limitAction = LimitAction::topup,
     .tokenDetail = TokenDetailOrigin::snapshot,
     .tokenDetailLabel = "Anthropic API 账单",
     .tokenSourceTitle = "Anthropic API",
     .tokenDetailNote = "请先在设置中配置 Anthropic Admin API Key 并刷新数据。",
     .compactWhenNotConfigured = true,
     .offersTokenHistory = true,
     .accountLabel = "API 周期",
     .secret = {.account = "anthropic_admin_key",
                .environmentVariable = "ANTHROPIC_ADMIN_KEY",
                .title = "Anthropic Admin API Key"}},
    {.kind = ProviderKind::antigravity,
     .storedName = rawValue(ProviderKind::antigravity),
     .title = "Antigravity 模型额度",
     .primaryWindowWord = "gemini",
     .limitAction = LimitAction::topup,
     .tokenDetail = TokenDetailOrigin::none,
     .tokenDetailLabel = "Antigravity 本地接口",
     .tokenSourceTitle = "Antigravity 本地接口",
     .tokenDetailNote =
         "Antigravity 目前仅提供各模型组剩余额度百分比，暂未开放逐轮 Token 与费用日志。",
     .compactWhenNotConfigured = false,
     .offersTokenHistory = false,
     .accountLabel = "当前账号",
     .secret = {}},
};
// The build fails unless the rows match the cases of ProviderKind one for one and in order;
// sourceTraits and the header's comments rely on that.
static_assert(rowsFollowCases(kTraits, &SourceTraits::kind),
              "SourceTraits.cpp: kTraits needs one row per ProviderKind, in its order");

}  // namespace

// The span views the array of static storage, so it stays valid for the whole program and nothing
// is copied.
std::span<const SourceTraits> allSourceTraits() { return kTraits; }

const SourceTraits* findSourceTraits(ProviderKind kind) {
  // findRowOf compares each row's kind in turn and returns the first match.
  return findRowOf(allSourceTraits(), kind);
}

// rowOf returns rows.front() when no row matches; the table has four rows, so front is always
// valid.
const SourceTraits& sourceTraits(ProviderKind kind) { return rowOf(allSourceTraits(), kind); }

}  // namespace meterly
