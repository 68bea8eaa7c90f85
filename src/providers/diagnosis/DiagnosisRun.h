#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/diagnosis/DiagnosisEvaluation.h"
#include "core/diagnosis/IPObservation.h"

namespace meterly {
class LocalLogScanner;
}

namespace meterly::DegradationDiagnostics {

// What a run gathers from the machine and the network, one function per source, so that tests
// can feed fixtures. Each is called at most once per run and must not throw. Which are called
// for a vendor is read from its row in the vendor table (its local tool, its status feed).
struct DiagnosisGatherers {
  std::function<LocalCodexConfig()> codexConfig;    // local tool Codex
  std::function<LocalClaudeConfig()> claudeConfig;  // local tool Claude Code
  std::function<NetworkProbeResult(Vendor)> network;
  std::function<std::optional<SessionDiagnosticsSummary>(Vendor, Date)> session;  // a local tool
  // The two network sources below put why they said nothing in their `std::string*`, if any.
  std::function<std::optional<OfficialServiceStatus>(std::string*)> googleStatus;  // Google AI
  std::function<std::vector<GlobalBenchmarkModel>(Vendor, std::string*)> benchmark;
  std::function<Date()> clock;  // stamps a radar made from the Google status
};

// The real sources for a home folder and an environment: files under `home` (the Codex home
// from $CODEX_HOME), the session logs through `scanner`, the network on the diagnosis session.
DiagnosisGatherers standardGatherers(const std::string& home, const DiagnosisEnvironment& env,
                                     LocalLogScanner& scanner);

struct DiagnosisRunResult {
  DiagnosticReport report;
  std::vector<IPObservation> nextHistory;  // to store for the next run
  std::optional<double> latestBenchmarkScore;
  // Why a network source said nothing ("the benchmark page: HTTP 503"), one line each, for the
  // log; the report shows what it can of them already.
  std::vector<std::string> sourceFailures;
};

// One diagnosis of one vendor: configuration first, then network, session logs, Google status
// and benchmark at the same time; the benchmark match, the radar merge, the egress drift and the
// report. Never fails: a missing fact becomes an item.
DiagnosisRunResult run(Vendor vendor, const std::optional<ProviderSnapshot>& snapshot,
                       const std::optional<OfficialRadarSnapshot>& radar,
                       const std::vector<IPObservation>& ipHistory,
                       std::optional<double> previousBenchmarkScore, Date now,
                       const DiagnosisGatherers& gatherers);

// The same with the real sources and the process's session-log scanner.
DiagnosisRunResult run(Vendor vendor, const std::optional<ProviderSnapshot>& snapshot,
                       const std::optional<OfficialRadarSnapshot>& radar,
                       const std::vector<IPObservation>& ipHistory,
                       std::optional<double> previousBenchmarkScore, Date now,
                       const std::string& home, const DiagnosisEnvironment& env);

}  // namespace meterly::DegradationDiagnostics
