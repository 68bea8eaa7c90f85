/*
 * Builds the service-category items of a degradation diagnosis from the official status page, the
 * account's plan and quota snapshot, a global benchmark score and a third-party reset forecast.
 * evaluateServiceAndQuotaChecks always puts the status item first. It then adds a quota item when
 * one applies and a benchmark item when a benchmark snapshot is given. Last comes a radar note,
 * added only when the vendor has reset forecasts and the 24-hour probability is at least 70. Each
 * helper picks a severity and evidence level from fixed thresholds and builds its text from
 * ItemText pieces; no state is shared between them.
 */
#include <algorithm>
#include <cmath>

#include "base/Ascii.h"
#include "core/diagnosis/DiagnosisChecks.h"
#include "core/diagnosis/DiagnosisText.h"
#include "core/model/VendorTable.h"
#include "core/util/Fmt.h"

namespace meterly::DegradationDiagnostics {
namespace {

using DiagnosisText::figure;
using DiagnosisText::piece;

DiagnosticCheckItem statusItem(const std::optional<OfficialRadarSnapshot>& radar) {
  const std::string id = "svc.status";
  // With no radar snapshot, or no service status in it, the item is an info note and not a
  // failure, so a fetch that never happened is not shown as an outage.
  if (!radar || !radar->serviceStatus) {
    return checkItem(DiagnosticCategory::service, id, "官方服务健康度", DiagnosticSeverity::info, DiagnosticEvidence::note,
                       "未拉取", "暂未获取到官方状态页数据，点右上角刷新可重试同步。");
  }
  const OfficialServiceStatus& status = *radar->serviceStatus;
  // Only "major" and "critical" raise the item to danger; any other indicator that is not "none"
  // stays at warning.
  const bool hard = status.indicator == "major" || status.indicator == "critical";
  // Degraded components are checked before the indicator, so a listed component yields the
  // component item even when the indicator is "none".
  if (!status.degradedComponents.empty()) {
    // Components are joined with 、 and the incident title, when present, is added in brackets;
    // e.g. {"API","Console"} with incident "X" gives "…API、Console（事件：X）。".
    ItemText summary =
        ItemText("官方状态页报告异常组件：") + ItemText::list(status.degradedComponents, "、");
    if (status.incidentTitle) summary += ItemText("（事件：") + *status.incidentTitle + "）";
    summary += "。";
    return checkItem(DiagnosticCategory::service, 
        id, "官方子组件状态", hard ? DiagnosticSeverity::danger : DiagnosticSeverity::warning,
        DiagnosticEvidence::confirmed, hard ? ItemText("组件故障") : ItemText("性能降级"), std::move(summary),
        "这是全网官方侧波动，非你本机问题，可稍后观察或临时切换备用 AI 阵营。");
  }
  // Reached only when no component is degraded; "none" is the only indicator that passes.
  if (status.indicator == "none") {
    return checkItem(DiagnosticCategory::service, id, "官方服务健康度", DiagnosticSeverity::pass, DiagnosticEvidence::normal,
                       "全部正常",
                       ItemText(status.summary) + "，暂未监测到官方子组件性能降级或事故。");
  }
  // Any other indicator, such as "minor": the status summary serves both as the badge and inside
  // the text.
  ItemText summary = ItemText("官方状态页处于「") + status.summary + "」";
  if (status.incidentTitle) summary += ItemText("：") + *status.incidentTitle;
  summary += "，高负载期间可能出现响应变慢或质量波动。";
  return checkItem(DiagnosticCategory::service, id, "官方服务健康度",
                     hard ? DiagnosticSeverity::danger : DiagnosticSeverity::warning,
                     DiagnosticEvidence::confirmed, status.summary, std::move(summary),
                     "建议关注状态页恢复进度，紧急任务可切至其他阵营接力。");
}

// Claude's weekly Opus window spent while its other windows still have room.
bool opusExhausted(Vendor vendor, const ProviderSnapshot& snapshot) {
  // Only Claude is checked for a separate Opus window; every other vendor returns false here.
  switch (vendor) {
    case Vendor::claude: break;
    case Vendor::gpt:
    case Vendor::antigravity: return false;
  }
  // A snapshot that already reports its limit as reached is left to the general exhaustion item in
  // quotaItem.
  if (snapshot.limitReached) return false;
  bool opusSpent = false;
  bool otherLeft = false;
  for (const QuotaWindow& window : snapshot.windows) {
    // Windows are told apart only by title: any title containing "opus", in any letter case,
    // counts as an Opus window.
    if (asciiLowercased(window.title).find("opus") != std::string::npos) {
      // 99 percent used counts as spent; e.g. 99.2 is spent and 98.9 is not.
      opusSpent = opusSpent || window.usedPercent >= 99;
    } else {
      // One non-Opus window with quota left, as judged by hasQuotaLeft on its remaining percent,
      // is enough.
      otherLeft = otherLeft || hasQuotaLeft(100.0 - window.usedPercent);
    }
  }
  // Both conditions are needed: an Opus window spent while every other window is also spent does
  // not count.
  return opusSpent && otherLeft;
}

std::optional<DiagnosticCheckItem> quotaItem(Vendor vendor,
                                             const std::optional<ProviderSnapshot>& snapshot,
                                             Date now) {
  // Only a snapshot in the ok state is judged; otherwise there is no quota item at all.
  if (!snapshot || snapshot->state != SnapshotState::ok) return std::nullopt;
  const std::string id = "svc.quota";
  const ItemText title = "套餐与额度状态";
  // Expiry is checked first and outranks both the Opus case and the exhaustion case.
  if (snapshot->isMembershipExpired(now)) {
    // A plan type of "free", in any letter case, gets the Free-tier wording instead of the expiry
    // wording.
    const bool free = snapshot->planType && asciiLowercased(*snapshot->planType) == "free";
    return checkItem(DiagnosticCategory::service, id, title, DiagnosticSeverity::danger, DiagnosticEvidence::confirmed,
                       free ? ItemText("Free 档") : ItemText("会员到期"),
                       free ? ItemText("当前为 Free 免费账号，会默认限制推理档位并频繁触发弱模型回退。")
                            : ItemText("检测到订阅已到期，账号权限可能已回落至免费档。"),
                       "确认账号订阅状态或重新登录后刷新。");
  }
  // Checked before general exhaustion so that the Opus-specific text wins when it applies.
  if (opusExhausted(vendor, *snapshot)) {
    return checkItem(DiagnosticCategory::service, 
        id, "Opus 专项额度", DiagnosticSeverity::warning, DiagnosticEvidence::confirmed,
        "Opus 耗尽",
        "Claude 每周 Opus 窗口已用尽，即使其余窗口仍有余量，请求也可能被静默降级到 Sonnet。",
        "耐心等待 Opus 窗口重置，或切换 GPT / Antigravity 处理高难推理任务。");
  }
  const auto primary = snapshot->primaryWindows();
  const auto tightest = snapshot->tightestWindow();
  // Exhausted when limitReached is set or any primary window is at least 99.5 percent used, a
  // stricter bar than the 99 of the Opus check.
  const bool exhausted =
      snapshot->limitReached || std::any_of(primary.begin(), primary.end(),
                                            [](const auto& w) { return w.usedPercent >= 99.5; });
  if (exhausted) {
    // The tightest window's title names the spent window; without one, the text falls back to a
    // generic "current window".
    return checkItem(DiagnosticCategory::service, 
        id, title, DiagnosticSeverity::danger, DiagnosticEvidence::confirmed, "已撞墙",
        ItemText("核心额度窗口已耗尽（") +
            (tightest ? ItemText(tightest->title) : ItemText("当前窗口")) +
            "），部分客户端会在耗尽后静默切换至低配备用模型。",
        "等待窗口重置、补充额度或切换至其他还有余量的 AI。");
  }
  // With no tightest window and nothing exhausted, there is nothing to report.
  if (!tightest) return std::nullopt;
  // E.g. usedPercent 93.4 leaves 6.6, which is under 10 and gives the warning.
  double remaining = 100 - tightest->usedPercent;
  // A NaN usage is read as untouched (100 remaining); the clamp then keeps usage above 100 or
  // below 0 inside 0..100.
  if (std::isnan(remaining)) remaining = 100;
  remaining = std::clamp(remaining, 0.0, 100.0);
  const ItemText n = figure(DiagnosisText::rounded(remaining));
  // The threshold compares the unrounded remainder, while the figure shown is rounded.
  if (remaining <= 10) {
    return checkItem(DiagnosticCategory::service, id, title, DiagnosticSeverity::warning, DiagnosticEvidence::suspected,
                       ItemText("剩 ") + n + "%",
                       ItemText("最紧缺窗口仅剩 ") + n + "%，接近限额阈值，请注意即将触顶。");
  }
  return checkItem(DiagnosticCategory::service, id, title, DiagnosticSeverity::pass, DiagnosticEvidence::normal,
                     ItemText("剩 ") + n + "%",
                     ItemText("当前最紧缺窗口剩余 ") + n + "%，额度充裕。");
}

DiagnosticCheckItem benchmarkItem(Vendor vendor, const GlobalBenchmarkSnapshot& benchmark) {
  const double score = benchmark.matchedModel.score;
  // The score is shown with one decimal, e.g. "83.5 分".
  const ItemText scoreText = piece(Fmt::fixed(score, 1)) + " 分";
  std::optional<double> delta;
  ItemText deltaText;
  // A delta exists only when there is a previous score; it feeds the thresholds below even when it
  // is too small to be shown.
  if (benchmark.previousScore) {
    delta = score - *benchmark.previousScore;
    // Changes smaller than 0.5 in either direction are not shown; a non-negative delta gets a "+"
    // prepended, e.g. 85.2 after 84.0 shows "+1.2".
    if (std::fabs(*delta) >= 0.5) {
      deltaText = ItemText("（较上次 ") + (*delta >= 0 ? ItemText("+") : ItemText()) +
                  piece(Fmt::fixed(*delta, 1)) + "）";
    }
  }
  // Only the vendor's best-scored record is its flagship; a record found because its name is
  // contained in the current model's is merely the closest one.
  const ItemText model = piece(benchmark.matchedModel.displayName);
  ItemText subject;
  // The subject is chosen in order: an exact match names the current model, then the vendor's
  // top-scored record counts as its flagship, and otherwise the record is called a nearby model.
  if (benchmark.isExactModelMatch) {
    subject = ItemText("当前模型 ") + model;
  } else if (benchmark.matchedModel == benchmark.topModel) {
    subject = piece(title(vendor)) + " 旗舰 " + model;
  } else {
    subject = ItemText("相近模型 ") + model;
  }
  const ItemText lead = subject + " 全网实时基准分 " + scoreText + deltaText;
  const ItemText source = piece(benchmark.sourceName);
  const std::string id = "svc.benchmark";
  const ItemText heading = "全网模型智商基准";
  // Danger when the score is below 72 or has dropped by 8 or more; e.g. 80 after 89 is a delta of
  // -9, which gives danger even though 80 is above 72.
  if (score < 72 || (delta && *delta <= -8)) {
    return checkItem(DiagnosticCategory::service, 
        id, heading, DiagnosticSeverity::danger, DiagnosticEvidence::suspected, scoreText,
        lead + "，低于稳定区间（来源：" + source + "），全网可能正在经历模型退化。",
        "这属于全网侧波动，建议切换其他厂商阵营或运行下方「防傻试金石」复测确认。");
  }
  // Warning when the score is below 84 or has dropped by 4 or more; e.g. 86 after 90.5 is -4.5,
  // which gives a warning.
  if (score < 84 || (delta && *delta <= -4)) {
    return checkItem(DiagnosticCategory::service, id, heading, DiagnosticSeverity::warning, DiagnosticEvidence::suspected,
                       scoreText,
                       lead + "（来源：" + source + "），表现较常态略偏弱。",
                       "复杂推理任务可结合下方「防傻试金石」现场验明智商。");
  }
  // Only the pass item carries no advice.
  return checkItem(DiagnosticCategory::service, 
      id, heading, DiagnosticSeverity::pass, DiagnosticEvidence::normal, scoreText,
      lead + "（来源：" + source + "），全网模型表现处于高位在线状态。");
}

}  // namespace

std::vector<DiagnosticCheckItem> evaluateServiceAndQuotaChecks(
    Vendor vendor, const std::optional<ProviderSnapshot>& snapshot,
    const std::optional<OfficialRadarSnapshot>& radar,
    const std::optional<GlobalBenchmarkSnapshot>& benchmark, Date now) {
  // The status item is always present, so the result is never empty.
  std::vector<DiagnosticCheckItem> items{statusItem(radar)};
  if (auto item = quotaItem(vendor, snapshot, now)) items.push_back(std::move(*item));
  if (benchmark) items.push_back(benchmarkItem(vendor, *benchmark));
  // The radar note needs the vendor's resetForecast flag and a 24-hour probability of at least 70;
  // e.g. 68 adds nothing.
  if (vendorInfo(vendor).resetForecast && radar && radar->prob24hPercent &&
      *radar->prob24hPercent >= 70) {
    const ItemText n = figure(DiagnosisText::rounded(*radar->prob24hPercent));
    items.push_back(checkItem(DiagnosticCategory::service, "svc.radar", "官方重置波动期", DiagnosticSeverity::info,
                                DiagnosticEvidence::note, ItemText("24h ") + n + "%",
                                ItemText("第三方重置雷达预测 24 小时内官方大概率触发限额重置（") +
                                    radar->verdict + "），窗口波动前后偶发算力调度变化。"));
  }
  return items;
}

}  // namespace meterly::DegradationDiagnostics
