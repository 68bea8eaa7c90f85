#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/diagnosis/DiagnosisChecks.h"
#include "core/diagnosis/DiagnosticReport.h"

// The pure steps of a diagnosis run: everything between the gathered facts and the report.
namespace meterly::DegradationDiagnostics {

struct Verdict {
  int score = 100;
  DiagnosticVerdictLevel level = DiagnosticVerdictLevel::healthy;
  std::string title;
  std::string subtitle;

  bool operator==(const Verdict&) const = default;
};

// 100 minus 12 per warning and 28 per danger, clamped to 0...100 at the end; the level and texts
// from the danger and warning items.
Verdict verdictOf(const std::vector<DiagnosticCheckItem>& items);

// The report: the network, configuration, session and service items in that order, scored.
DiagnosticReport evaluate(Vendor vendor, const NetworkProbeResult& network,
                          const IPDriftStatus& ipDrift,
                          const std::optional<LocalCodexConfig>& codexConfig,
                          const std::optional<LocalClaudeConfig>& claudeConfig,
                          const std::optional<SessionDiagnosticsSummary>& session,
                          const std::optional<ProviderSnapshot>& snapshot,
                          const std::optional<OfficialRadarSnapshot>& radar,
                          const std::optional<GlobalBenchmarkSnapshot>& benchmark, Date now);

// The model name the benchmark is matched against: the newest session turn's model, else the
// configured one.
std::optional<std::string> benchmarkCandidate(
    const std::optional<SessionDiagnosticsSummary>& session,
    const std::optional<LocalCodexConfig>& codexConfig,
    const std::optional<LocalClaudeConfig>& claudeConfig);

// The benchmark result of a run; absent for an empty list. `siteHost` names the benchmark site.
std::optional<GlobalBenchmarkSnapshot> benchmarkSnapshot(
    Vendor vendor, const std::vector<GlobalBenchmarkModel>& models,
    const std::optional<std::string>& candidate, std::optional<double> previousScore,
    const std::string& siteHost);

// The radar the service checks see: for a vendor that reads Google's AI status feed
// (Antigravity) with a status, the passed radar (or one made from the status, stamped `clock`)
// carrying that status; otherwise the passed radar.
std::optional<OfficialRadarSnapshot> effectiveRadar(
    Vendor vendor, const std::optional<OfficialRadarSnapshot>& radar,
    const std::optional<OfficialServiceStatus>& googleStatus, const std::string& statusHost,
    Date clock);

}  // namespace meterly::DegradationDiagnostics
