/*
 * Runs one degradation diagnosis of a vendor by calling a set of gatherer functions and folding
 * their answers into a report; the standard set reads local tool configuration and session logs
 * and probes the network, while tests can pass their own. The vendor table row decides which local
 * tool is read and whether the Google status feed is asked. Configuration is read first on the
 * calling thread, then four tasks run on their own threads and are all joined before the benchmark
 * match, radar merge, IP drift check and report are built.
 */
#include "providers/diagnosis/DiagnosisRun.h"

#include <future>

#include "core/logs/LocalLogScanner.h"
#include "core/model/VendorTable.h"
#include "providers/codex/CodexProvider.h"
#include "providers/diagnosis/DiagnosisSources.h"
#include "providers/diagnosis/NetworkProbe.h"

namespace meterly::DegradationDiagnostics {

DiagnosisGatherers standardGatherers(const std::string& home, const DiagnosisEnvironment& env,
                                     LocalLogScanner& scanner) {
  // Resolved once here and copied into the lambdas, so the Codex configuration and the Codex
  // session scan look in the same folder.
  const std::string codexHome = CodexProvider::codexHome(home, env);
  DiagnosisGatherers gatherers;
  gatherers.codexConfig = [codexHome, env] { return readLocalCodexConfig(codexHome, env); };
  gatherers.claudeConfig = [home, env] { return readLocalClaudeConfig(home, env); };
  gatherers.network = [](Vendor vendor) { return probeNetwork(vendor); };
  // The scanner is captured by reference and must outlive the returned gatherers, while codexHome,
  // home and env are captured by value.
  gatherers.session = [&scanner, codexHome](Vendor vendor,
                                            Date now) -> std::optional<SessionDiagnosticsSummary> {
    const std::optional<LocalTool> tool = vendorInfo(vendor).localTool;
    if (!tool) return std::nullopt;
    switch (*tool) {
      case LocalTool::codex: return scanner.codexDiagnostics(codexHome, now);
      case LocalTool::claudeCode: return scanner.claudeDiagnostics(now);
    }
    // Reached only for a tool value that no case names.
    return std::nullopt;
  };
  gatherers.googleStatus = [](std::string* whyNot) {
    return fetchGoogleCloudAIStatus(probeSession(), whyNot);
  };
  gatherers.benchmark = [](Vendor vendor, std::string* whyNot) {
    return fetchGlobalBenchmark(vendor, probeSession(), whyNot);
  };
  gatherers.clock = [] { return Date::now(); };
  return gatherers;
}

DiagnosisRunResult run(Vendor vendor, const std::optional<ProviderSnapshot>& snapshot,
                       const std::optional<OfficialRadarSnapshot>& radar,
                       const std::vector<IPObservation>& ipHistory,
                       std::optional<double> previousBenchmarkScore, Date now,
                       const DiagnosisGatherers& gatherers) {
  const VendorInfo& info = vendorInfo(vendor);

  // 1. Configuration of the vendor's local tool, before anything else.
  std::optional<LocalCodexConfig> codexConfig;
  std::optional<LocalClaudeConfig> claudeConfig;
  if (info.localTool) {
    switch (*info.localTool) {
      case LocalTool::codex: codexConfig = gatherers.codexConfig(); break;
      case LocalTool::claudeCode: claudeConfig = gatherers.claudeConfig(); break;
    }
  }

  // 2. The four gathering tasks, then 3. their results in the same order.
  auto network = std::async(std::launch::async, [&] { return gatherers.network(vendor); });
  auto session = std::async(std::launch::async, [&]() -> std::optional<SessionDiagnosticsSummary> {
    if (!info.localTool) return std::nullopt;
    return gatherers.session(vendor, now);
  });
  std::string statusWhyNot;
  std::string benchmarkWhyNot;
  auto googleStatus = std::async(std::launch::async, [&]() -> std::optional<OfficialServiceStatus> {
    // Vendors without the Google status flag skip the request and leave statusWhyNot empty, so no
    // failure line is kept for it.
    if (!info.googleAIStatus) return std::nullopt;
    return gatherers.googleStatus(&statusWhyNot);
  });
  auto benchmarkList = std::async(std::launch::async,
                                  [&] { return gatherers.benchmark(vendor, &benchmarkWhyNot); });
  const NetworkProbeResult networkResult = network.get();
  const std::optional<SessionDiagnosticsSummary> sessionSummary = session.get();
  const std::optional<OfficialServiceStatus> status = googleStatus.get();
  const std::vector<GlobalBenchmarkModel> models = benchmarkList.get();

  // 4. Benchmark match, 5. the effective radar.
  const std::optional<GlobalBenchmarkSnapshot> benchmark = benchmarkSnapshot(
      vendor, models, benchmarkCandidate(sessionSummary, codexConfig, claudeConfig),
      previousBenchmarkScore, endpointHost("benchmarkSite"));
  // Without a status the stored radar passes through unchanged, and the clock is read only when a
  // radar is built from the Google status.
  const std::optional<OfficialRadarSnapshot> effective =
      status ? effectiveRadar(vendor, radar, status, endpointHost("googleCloudStatus"),
                              gatherers.clock())
             : radar;

  // 6. The egress observation.
  IPDriftStatus drift = IPDriftStatus::stable(false);
  std::vector<IPObservation> nextHistory = ipHistory;
  // With no trace, or a trace whose address is empty, drift stays stable(false) and the stored
  // history is returned as it came.
  if (networkResult.trace && !networkResult.trace->ip.empty()) {
    const CloudflareTrace& trace = *networkResult.trace;
    const IPObservation current{trace.ip, trace.loc, trace.colo, now.seconds};
    drift = evaluateIPDrift(ipHistory, current, now);
    nextHistory = appendObservation(ipHistory, current, now);
  }

  // 7. The report, 8. what the caller keeps.
  DiagnosisRunResult result;
  result.report = evaluate(vendor, networkResult, drift, codexConfig, claudeConfig, sessionSummary,
                           snapshot, effective, benchmark, now);
  result.nextHistory = std::move(nextHistory);
  if (benchmark) result.latestBenchmarkScore = benchmark->matchedModel.score;
  // An empty reason counts as none: a why-not string that no task filled converts to a present but
  // empty optional and is dropped.
  const auto keep = [&result](std::string source, const std::optional<std::string>& why) {
    if (why && !why->empty()) result.sourceFailures.push_back(std::move(source) + ": " + *why);
  };
  keep("the IP lookup", networkResult.intelError);
  keep("the connectivity check", networkResult.extraLatencyError);
  keep("the Google status feed", statusWhyNot);
  keep("the benchmark page", benchmarkWhyNot);
  return result;
}

DiagnosisRunResult run(Vendor vendor, const std::optional<ProviderSnapshot>& snapshot,
                       const std::optional<OfficialRadarSnapshot>& radar,
                       const std::vector<IPObservation>& ipHistory,
                       std::optional<double> previousBenchmarkScore, Date now,
                       const std::string& home, const DiagnosisEnvironment& env) {
  // The standard gatherers are built anew on every call, so the Codex home is resolved again from
  // home and env each run.
  return run(vendor, snapshot, radar, ipHistory, previousBenchmarkScore, now,
             standardGatherers(home, env, LocalLogScanner::shared()));
}

}  // namespace meterly::DegradationDiagnostics
