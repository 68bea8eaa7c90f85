/*
 * Builds the session-category items of a diagnosis from a summary of local session logs: how large
 * the context has grown, whether reasoning or output has shrunk, and the prompt-cache hit rate.
 * evaluateSessionChecks returns a single note for Antigravity, and another when there are no turns
 * in the last 7 days. Otherwise it always returns the context item, then at most one laziness
 * item, then a cache item when enough long-context turns exist. Each helper compares figures from
 * the last 24 hours with the 7-day baseline against fixed thresholds.
 */
#include <algorithm>
#include <cmath>

#include "core/diagnosis/DiagnosisChecks.h"
#include "core/diagnosis/DiagnosisText.h"
#include "core/model/VendorTable.h"
#include "core/util/Fmt.h"
#include "core/util/LooseJson.h"

namespace meterly::DegradationDiagnostics {
namespace {

using DiagnosisText::figure;
using DiagnosisText::piece;

// A share as whole percent, as a piece of an item text.
ItemText percent(double share) {
  return piece(DiagnosisText::percent(share));
}

// A mean in tokens: cut toward zero, then shortened.
ItemText meanTokens(double mean) {
  // std::trunc cuts toward zero, e.g. 1234.9 becomes 1234, before the value passes through
  // saturatingInt64 and is shortened by Fmt::tokens.
  return piece(Fmt::tokens(saturatingInt64(std::trunc(mean))));
}

DiagnosticCheckItem contextItem(const SessionDiagnosticsSummary& s) {
  // The larger of the latest and the recent-peak context is judged, so a small latest context does
  // not hide a recent peak.
  const std::int64_t peak = std::max(s.latestContextTokens, s.peakRecentContextTokens);
  // The project name, when known, starts every text of this item.
  const ItemText prefix =
      s.latestProject ? ItemText("项目 `") + localText(*s.latestProject) + "` " : ItemText();
  std::optional<double> ratio;
  ItemText share;
  // A window below 1 gives no ratio, avoiding a division by zero; then only the absolute token
  // thresholds apply and no share is shown.
  if (s.contextWindow && *s.contextWindow >= 1) {
    // E.g. 120000 tokens of a 200000 window gives 0.6, shown as 60%.
    ratio = static_cast<double>(peak) / static_cast<double>(*s.contextWindow);
    share = ItemText("（占窗口 ") + percent(*ratio) + "%）";
  }
  const ItemText tokens = piece(Fmt::tokens(peak));
  const std::string id = "sess.context_rot";
  const ItemText title = "上下文腐烂度（Context Rot）";
  // Danger at 150000 tokens or at 70 percent of the window, either one alone; e.g. 120000 of
  // 160000 is 0.75, which gives danger although it is under 150000.
  if (peak >= 150000 || (ratio && *ratio >= 0.7)) {
    return checkItem(DiagnosticCategory::session, id, title, DiagnosticSeverity::danger, DiagnosticEvidence::confirmed, tokens,
                       prefix + "近期会话上下文已膨胀至 " + tokens + share +
                           "，超长上下文会显著拉低模型注意力与代码准确度。",
                       "立刻执行 `/compact` 压缩历史，或新开干净对话再继续任务。");
  }
  // Warning at 100000 tokens or at 50 percent of the window.
  if (peak >= 100000 || (ratio && *ratio >= 0.5)) {
    return checkItem(DiagnosticCategory::session, 
        id, title, DiagnosticSeverity::warning, DiagnosticEvidence::suspected, tokens,
        prefix + "近期上下文已达 " + tokens + share + "，正进入长上下文注意力衰减区。",
        "如果开始出现遗忘约束或反复改错，建议执行 `/compact` 清理上下文。");
  }
  return checkItem(DiagnosticCategory::session, id, title, DiagnosticSeverity::pass, DiagnosticEvidence::normal, tokens,
                     prefix + "近期峰值上下文 " + tokens + share + "，处于清爽高注意力区间。");
}

std::optional<DiagnosticCheckItem> lazinessItem(Vendor vendor, const SessionDiagnosticsSummary& s) {
  const std::string id = "sess.laziness";
  // Under 8 turns in 7 days or under 4 in 24 hours, an info note replaces any trend, so this item
  // is always returned in that case.
  if (s.totalTurns7d < 8 || s.recentTurns24h < 4) {
    const ItemText recent = figure(s.recentTurns24h);
    return checkItem(DiagnosticCategory::session, id, "思考与输出基线对比", DiagnosticSeverity::info, DiagnosticEvidence::note,
                       ItemText("近 24h ") + recent + " 轮",
                       ItemText("近期对话轮次较少（近 24h ") + recent + " 轮 / 近 7 天 " +
                           figure(s.totalTurns7d) + " 轮），样本充足后自动对比偷懒趋势。");
  }
  // Reasoning is judged first; a baseline under 200 tokens is too small to compare and falls
  // through to the thinking-rate check.
  if (s.recentAvgReasoning && s.baselineAvgReasoning && *s.baselineAvgReasoning >= 200) {
    const double r = *s.recentAvgReasoning;
    const double b = *s.baselineAvgReasoning;
    // The drop is the fractional fall; e.g. 300 against a baseline of 1000 gives 0.7, which
    // reaches 0.55 and warns. A rise gives a negative drop and passes. Once reasoning is judged,
    // the later checks are skipped.
    const double drop = 1 - r / b;
    const ItemText title = "思考深度趋势（近 24h vs 7d）";
    if (drop < 0.55) {
      return checkItem(DiagnosticCategory::session, id, title, DiagnosticSeverity::pass, DiagnosticEvidence::normal,
                         ItemText("均 ") + meanTokens(r),
                         ItemText("近 24h 平均思考 ") + meanTokens(r) + " tok（7 天均值 " +
                             meanTokens(b) + "），未见明显偷懒缩水。");
    }
    return checkItem(DiagnosticCategory::session, id, title, DiagnosticSeverity::warning, DiagnosticEvidence::suspected,
                       ItemText("下降 ") + percent(drop) + "%",
                       ItemText("近 24h 平均思考 Token 为 ") + meanTokens(r) + "，较近 7 天均值（" +
                           meanTokens(b) + "）明显缩水，存在推理深度下降或任务变简的迹象。",
                       "核对推理档位是否被降低；若在复杂任务中依然敷衍，建议换节点或新开会话。");
  }
  // Claude Code's logs mark the replies that carry a thinking block.
  if (vendorInfo(vendor).localTool == LocalTool::claudeCode && s.recentThinkingRate &&
      s.baselineThinkingRate &&
      *s.baselineThinkingRate >= 0.4 && *s.recentThinkingRate <= *s.baselineThinkingRate * 0.35) {
    // Reached only for Claude Code logs with a baseline rate of at least 0.4 and a recent rate of
    // at most 35 percent of it; e.g. a 0.6 baseline lets the recent rate be at most 0.21. A normal
    // rate has no pass item here and falls through to the output check.
    const double r = *s.recentThinkingRate;
    return checkItem(DiagnosticCategory::session, id, "思考块触发率（近 24h vs 7d）", DiagnosticSeverity::warning,
                       DiagnosticEvidence::suspected, percent(r) + "%",
                       ItemText("近 24h 回复含思考块比例骤降至 ") + percent(r) + "%（7 天基线 " +
                           percent(*s.baselineThinkingRate) +
                           "%），可能思考功能未生效或被中转剥离。",
                       "检查 Claude Code 思考设置及是否经过第三方中转。");
  }
  // Output is the last check and uses a looser 0.6 threshold; e.g. 150 against 500 is a drop of
  // 0.7, which gives a warning.
  if (s.recentAvgOutput && s.baselineAvgOutput && *s.baselineAvgOutput >= 200) {
    const double r = *s.recentAvgOutput;
    const double b = *s.baselineAvgOutput;
    const double drop = 1 - r / b;
    const ItemText title = "输出完整度趋势（近 24h vs 7d）";
    if (drop < 0.6) {
      return checkItem(DiagnosticCategory::session, id, title, DiagnosticSeverity::pass, DiagnosticEvidence::normal,
                         ItemText("均 ") + meanTokens(r),
                         ItemText("近 24h 单轮均输出 ") + meanTokens(r) + " tok，与近 7 天基线（" +
                             meanTokens(b) + "）基本一致。");
    }
    return checkItem(DiagnosticCategory::session, id, title, DiagnosticSeverity::warning, DiagnosticEvidence::suspected,
                       ItemText("下降 ") + percent(drop) + "%",
                       ItemText("近 24h 单轮均输出 ") + meanTokens(r) + " tok，较 7 天基线（" +
                           meanTokens(b) + "）显著缩短。",
                       "如伴随代码省略或敷衍回答，请排查代理稳定性与上下文长度。");
  }
  // Without usable averages there is no laziness item.
  return std::nullopt;
}

std::optional<DiagnosticCheckItem> cacheItem(const SessionDiagnosticsSummary& s) {
  // Needs at least 3 recent long-context turns and a measured hit rate.
  if (s.recentLongContextTurns < 3 || !s.recentCacheHitRate) return std::nullopt;
  const double r = *s.recentCacheHitRate;
  // Passes at 0.25 or more unless the rate fell 0.3 or more below the baseline; e.g. 0.4 against a
  // baseline of 0.75 falls 0.35 and warns, while 0.4 with no baseline passes.
  const bool passes = r >= 0.25 && (!s.baselineCacheHitRate || *s.baselineCacheHitRate - r < 0.3);
  const ItemText title = "长会话缓存命中率";
  if (passes) {
    return checkItem(DiagnosticCategory::session, 
        "sess.cache", title, DiagnosticSeverity::pass, DiagnosticEvidence::normal, percent(r) + "%",
        ItemText("长会话 Prompt Cache 命中率 ") + percent(r) + "%，连接与后端会话亲和度正常。");
  }
  return checkItem(DiagnosticCategory::session, "sess.cache", title, DiagnosticSeverity::warning,
                     DiagnosticEvidence::suspected, percent(r) + "%",
                     ItemText("长上下文对话缓存命中率仅 ") + percent(r) +
                         "%，可能由代理断连重握手、中转切换后端或系统提示词频繁变化引起。",
                     "固定代理节点并避免频繁切换工具插件，可同时提升响应稳定性与省额度。");
}

}  // namespace

std::vector<DiagnosticCheckItem> evaluateSessionChecks(
    Vendor vendor, const std::optional<SessionDiagnosticsSummary>& session) {
  // Antigravity gets one note whatever the summary holds.
  switch (vendor) {
    case Vendor::antigravity:
      return {checkItem(DiagnosticCategory::session, "sess.unsupported", "本机会话日志取证", DiagnosticSeverity::info,
                          DiagnosticEvidence::note, "不适用",
                          "Antigravity 暂不开放统一本地 Token "
                          "轮次日志，已重点排查网络路由、模型额度与 Google AI 服务状态。")};
    case Vendor::gpt:
    case Vendor::claude: break;
  }
  // A missing summary and a summary with zero turns in 7 days are treated alike.
  if (!session || session->totalTurns7d < 1) {
    const ItemText name = piece(title(vendor));
    return {checkItem(DiagnosticCategory::session, "sess.empty", "本机会话日志取证", DiagnosticSeverity::info,
                        DiagnosticEvidence::note, "暂无样本",
                        ItemText("近 7 天未扫描到 ") + name +
                            " 本地会话日志，完成几次对话后即可自动分析上下文腐烂与思考趋势。")};
  }
  // The context item always comes first; the laziness and cache items follow when present.
  std::vector<DiagnosticCheckItem> items{contextItem(*session)};
  if (auto item = lazinessItem(vendor, *session)) items.push_back(std::move(*item));
  if (auto item = cacheItem(*session)) items.push_back(std::move(*item));
  return items;
}

}  // namespace meterly::DegradationDiagnostics
