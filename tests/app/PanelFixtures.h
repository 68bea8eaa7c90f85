#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "core/model/ProviderSnapshot.h"
#include "support/FixedClock.h"

namespace meterly::test {

inline QuotaWindow window(std::string title, double used, std::optional<Date> resetsAt = {},
                          std::optional<std::string> note = {}) {
  QuotaWindow w;
  w.title = ShownText::clean(std::move(title));
  w.usedPercent = used;
  w.resetsAt = resetsAt;
  w.note = ShownText::clean(std::move(note));
  return w;
}

inline Metric metric(std::string label, std::string value, bool credits = false,
                     std::optional<std::string> detail = {}) {
  Metric m;
  m.label = ShownText::clean(std::move(label));
  m.value = ShownText::clean(std::move(value));
  m.isCredits = credits;
  m.detail = ShownText::clean(std::move(detail));
  return m;
}

// A metric row that repeats a figure of its snapshot, as the sources mark theirs.
inline Metric repeating(MetricFigure figure, Metric m) {
  m.figure = figure;
  return m;
}

inline ExpiryInfo expiry(std::string label, Date date, ExpiryKind kind) {
  ExpiryInfo e;
  e.label = ShownText::clean(std::move(label));
  e.date = date;
  e.kind = kind;
  return e;
}

inline TokenTally tally(std::int64_t input, std::int64_t output, std::int64_t cacheRead = 0,
                        std::int64_t cacheWrite = 0, std::int64_t requests = 0) {
  return TokenTally{input, output, cacheRead, cacheWrite, requests};
}

// A Codex snapshot with everything a healthy Plus account shows.
inline ProviderSnapshot fullCodex(Date now) {
  ProviderSnapshot s;
  s.kind = ProviderKind::codex;
  s.headline = ShownText::literal("套餐：Plus · dev@example.com");
  s.planType = ShownText::literal("plus");
  s.windows = {window("5 小时窗口", 38, now + 2 * kHour + 5 * kMinute),
               window("每周", 61.5, now + 3 * kDay + 4 * kHour)};
  s.expiries = {expiry("会员到期", now + 20 * kDay, ExpiryKind::membership)};
  s.metrics = {metric("点数余额", "120", true),
               repeating(MetricFigure::todayTokens, metric("今日 Token（本机日志）", "1.2M")),
               repeating(MetricFigure::periodTokens, metric("近 7 天 Token（本机日志）", "8.40M"))};
  s.todayTokens = tally(820000, 96000, 310000, 0, 42);
  s.todayEstimatedCostUSD = 3.71;
  s.updatedAt = now;
  return s;
}

// A Claude subscription snapshot.
inline ProviderSnapshot fullClaude(Date now) {
  ProviderSnapshot s;
  s.kind = ProviderKind::claude;
  s.headline = ShownText::literal("套餐：Max 5x · claude@example.com");
  s.planType = ShownText::literal("max");
  s.windows = {window("5 小时窗口", 72, now + 1 * kHour + 40 * kMinute),
               window("每周", 35, now + 5 * kDay),
               window("每周 · Opus", 12, now + 5 * kDay, "仅 Opus 模型")};
  s.expiries = {expiry("订阅续费", now + 3 * kDay, ExpiryKind::billingReset)};
  s.todayTokens = tally(150000, 64000, 2900000, 180000, 120);
  s.todayEstimatedCostUSD = 7.42;
  s.periodTokensLabel = ShownText::literal("近 7 天");
  s.periodTokens = tally(1900000, 700000, 21000000, 1400000, 900);
  s.updatedAt = now;
  return s;
}

// An Anthropic Admin API snapshot of this billing month.
inline ProviderSnapshot fullAnthropicAPI(Date now) {
  ProviderSnapshot s;
  s.kind = ProviderKind::anthropicAPI;
  s.headline = ShownText::literal("本月（UTC） · 组织 Acme");
  s.monthCostUSD = 48.2;
  s.windows = {window("本月预算", 48.2, now + 12 * kDay, "$48.20 / $100")};
  s.expiries = {expiry("账单重置", now + 12 * kDay, ExpiryKind::billingReset)};
  s.todayTokens = tally(42000, 9000, 0, 0, 31);
  s.periodTokensLabel = ShownText::literal("本月");
  s.periodTokens = tally(3100000, 800000, 0, 0, 2200);
  s.metrics = {repeating(MetricFigure::monthCost, metric("本月费用", "$48.20")),
               repeating(MetricFigure::periodTokens, metric("本月 Token", "3.90M"))};
  s.updatedAt = now;
  return s;
}

// An Antigravity snapshot of model quotas.
inline ProviderSnapshot fullAntigravity(Date now) {
  ProviderSnapshot s;
  s.kind = ProviderKind::antigravity;
  s.headline = ShownText::literal("ag@example.com");
  s.windows = {window("Gemini 3 Pro", 40, now + 4 * kHour),
               window("Claude Sonnet 4.5", 90, now + 4 * kHour),
               window("GPT-OSS 120B", 0, now + 4 * kHour)};
  s.accountNotes = {metric("AI 点数", "2,480", false, "每月 1 日补充；超出部分按量计费")};
  s.updatedAt = now;
  return s;
}

// The full snapshot of every source, one row per ProviderKind in its order. A new source stops the
// build here until it has its fixture; the tests that walk every source or vendor (the whole
// panel's render, the accessible names and keyboard walks, the main page's renders) take theirs
// from this table, so none of them shows a new vendor's card empty.
struct FullSnapshotRow {
  ProviderKind kind;
  ProviderSnapshot (*make)(Date now);
};
inline constexpr FullSnapshotRow kFullSnapshots[] = {
    {ProviderKind::codex, fullCodex},
    {ProviderKind::claude, fullClaude},
    {ProviderKind::anthropicAPI, fullAnthropicAPI},
    {ProviderKind::antigravity, fullAntigravity},
};
static_assert(rowsFollowCases(kFullSnapshots, &FullSnapshotRow::kind),
              "PanelFixtures.h: kFullSnapshots needs one row per ProviderKind, in its order");

inline ProviderSnapshot fullSnapshot(ProviderKind kind, Date now) {
  return kFullSnapshots[static_cast<std::size_t>(kind)].make(now);
}

// Every source's full snapshot.
inline std::map<ProviderKind, ProviderSnapshot> fullSnapshots(Date now) {
  std::map<ProviderKind, ProviderSnapshot> all;
  for (ProviderKind kind : allCases<ProviderKind>()) all[kind] = fullSnapshot(kind, now);
  return all;
}

inline ProviderSnapshot failed(ProviderKind kind, SnapshotState state, std::string message,
                               Date now) {
  ProviderSnapshot s;
  s.kind = kind;
  s.state = state;
  s.message = ShownText::clean(std::move(message));
  s.updatedAt = now;
  return s;
}

}  // namespace meterly::test
