/*
 * Turns the gathered facts into a DiagnosticReport. evaluate runs the four check builders in a
 * fixed order and appends their items; verdictOf then scores them and picks the level and texts.
 * benchmarkCandidate, benchmarkSnapshot and effectiveRadar build the benchmark and radar values
 * that evaluate takes as input.
 */
#include "core/diagnosis/DiagnosisEvaluation.h"

#include <algorithm>

#include "core/diagnosis/DiagnosisText.h"
#include "core/model/VendorTable.h"

namespace meterly::DegradationDiagnostics {
namespace {

// Titles of at most the first count items, in order, joined with the enumeration comma.
std::string firstTitles(const std::vector<const DiagnosticCheckItem*>& items, std::size_t count) {
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < items.size() && i < count; ++i) titles.push_back(items[i]->title.str());
  return DiagnosisText::joined(titles, "、");
}

}  // namespace

// Worked scores: one warning gives 88 (healthy), two give 76 and three give 64 (mild), four give
// 52 (degraded). A single danger gives 72 but is degraded regardless of score. Four dangers reach
// -12 and clamp to 0.
Verdict verdictOf(const std::vector<DiagnosticCheckItem>& items) {
  int score = 100;
  std::vector<const DiagnosticCheckItem*> dangers;
  std::vector<const DiagnosticCheckItem*> warnings;
  for (const DiagnosticCheckItem& item : items) {
    if (item.severity == DiagnosticSeverity::danger) {
      score -= 28;
      dangers.push_back(&item);
    } else if (item.severity == DiagnosticSeverity::warning) {
      score -= 12;
      warnings.push_back(&item);
    }
  }
  score = std::clamp(score, 0, 100);

  Verdict verdict;
  verdict.score = score;
  // Score 85 or more without dangers allows at most one warning, since two already give 76. That
  // is why the subtitle speaks of one item and reads warnings.front().
  if (dangers.empty() && score >= 85) {
    verdict.level = DiagnosticVerdictLevel::healthy;
    verdict.title = "脑子很清醒";
    verdict.subtitle =
        warnings.empty()
            ? "网络、配置、上下文与官方状态均无异常；如果还是写不对，可以检查下提示词 😉"
            : "整体状态健康，仅发现 1 项轻微提醒（" + warnings.front()->title.str() + "）";
  } else if (dangers.empty() && score >= 60) {
    verdict.level = DiagnosticVerdictLevel::mild;
    verdict.title = "轻微犯迷糊";
    verdict.subtitle =
        "发现 " + std::to_string(warnings.size()) + " 项拖后腿因素：" + firstTitles(warnings, 2);
  } else {
    // Confirmed dangers come first, then other dangers, then warnings, so the subtitle names the
    // most solid evidence first. Four or more warnings without any danger also land here and get
    // the risk title, since nothing is confirmed.
    std::vector<const DiagnosticCheckItem*> focus;
    for (const auto* item : dangers) {
      if (item->evidence == DiagnosticEvidence::confirmed) focus.push_back(item);
    }
    const bool confirmed = !focus.empty();
    for (const auto* item : dangers) {
      if (item->evidence != DiagnosticEvidence::confirmed) focus.push_back(item);
    }
    focus.insert(focus.end(), warnings.begin(), warnings.end());
    verdict.level = DiagnosticVerdictLevel::degraded;
    verdict.title = confirmed ? "破案！存在降智实锤" : "高降智风险";
    verdict.subtitle = "重点关注：" + firstTitles(focus, 2) + "，按下方建议处理后通常可立刻恢复";
  }
  return verdict;
}

DiagnosticReport evaluate(Vendor vendor, const NetworkProbeResult& network,
                          const IPDriftStatus& ipDrift,
                          const std::optional<LocalCodexConfig>& codexConfig,
                          const std::optional<LocalClaudeConfig>& claudeConfig,
                          const std::optional<SessionDiagnosticsSummary>& session,
                          const std::optional<ProviderSnapshot>& snapshot,
                          const std::optional<OfficialRadarSnapshot>& radar,
                          const std::optional<GlobalBenchmarkSnapshot>& benchmark, Date now) {
  DiagnosticReport report;
  report.vendor = vendor;
  // Items are moved in builder order: network, config, session, service. Within each severity,
  // verdictOf's focus list follows that order.
  const auto append = [&report](std::vector<DiagnosticCheckItem> items) {
    for (auto& item : items) report.items.push_back(std::move(item));
  };
  append(evaluateNetworkChecks(vendor, network, ipDrift));
  append(evaluateConfigChecks(vendor, codexConfig, claudeConfig, session, snapshot));
  append(evaluateSessionChecks(vendor, session));
  append(evaluateServiceAndQuotaChecks(vendor, snapshot, radar, benchmark, now));

  Verdict verdict = verdictOf(report.items);
  report.score = verdict.score;
  report.level = verdict.level;
  report.verdictTitle = std::move(verdict.title);
  report.verdictSubtitle = std::move(verdict.subtitle);
  report.checkedAt = now;
  report.network = network;
  report.benchmark = benchmark;
  return report;
}

std::optional<std::string> benchmarkCandidate(
    const std::optional<SessionDiagnosticsSummary>& session,
    const std::optional<LocalCodexConfig>& codexConfig,
    const std::optional<LocalClaudeConfig>& claudeConfig) {
  // The session model comes first. After it, the Codex config is checked before the Claude config
  // regardless of vendor.
  if (session && session->latestModel) return session->latestModel->str();
  if (codexConfig && codexConfig->model) return codexConfig->model->str();
  if (claudeConfig && claudeConfig->model) return claudeConfig->model->str();
  return std::nullopt;
}

std::optional<GlobalBenchmarkSnapshot> benchmarkSnapshot(
    Vendor vendor, const std::vector<GlobalBenchmarkModel>& models,
    const std::optional<std::string>& candidate, std::optional<double> previousScore,
    const std::string& siteHost) {
  const auto match = matchBenchmarkModel(models, candidate);
  // Without a matching model, no benchmark snapshot is produced. The first entry of the list is
  // reported as the top model.
  if (!match) return std::nullopt;
  GlobalBenchmarkSnapshot snapshot;
  snapshot.vendor = vendor;
  snapshot.matchedModel = match->model;
  snapshot.topModel = models.front();
  snapshot.previousScore = previousScore;
  snapshot.sourceName = siteHost;
  snapshot.sourceURL = "https://" + siteHost;
  snapshot.isExactModelMatch = match->isExact;
  return snapshot;
}

std::optional<OfficialRadarSnapshot> effectiveRadar(
    Vendor vendor, const std::optional<OfficialRadarSnapshot>& radar,
    const std::optional<OfficialServiceStatus>& googleStatus, const std::string& statusHost,
    Date clock) {
  // The passed radar is returned unchanged unless the vendor reads Google's AI status feed and a
  // status is present.
  if (!vendorInfo(vendor).googleAIStatus || !googleStatus) return radar;
  OfficialRadarSnapshot effective;
  if (radar) {
    effective = *radar;
  } else {
    effective.vendor = vendor;
    effective.verdict = googleStatus->summary;
    // A radar built from the status alone is high when the indicator is anything other than "none"
    // or any component is degraded, else low.
    effective.level = googleStatus->indicator != "none" || !googleStatus->degradedComponents.empty()
                          ? RadarLevel::high
                          : RadarLevel::low;
    effective.sourceName = ShownText::clean(statusHost);
    effective.sourceURL = "https://" + statusHost;
    effective.updatedAt = clock;
  }
  effective.serviceStatus = googleStatus;
  return effective;
}

}  // namespace meterly::DegradationDiagnostics
