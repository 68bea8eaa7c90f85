#pragma once

// Diagnosis reports and live probe results for the diagnostics page's tests, made by the real
// engine and grader from fixture facts, so their texts are the ones a user sees.

#include <string>
#include <vector>

#include "PanelFixtures.h"
#include "core/diagnosis/DiagnosticReport.h"
#include "core/probe/LiveProbeResult.h"
#include "core/probe/ProbeGrading.h"
#include "providers/diagnosis/DiagnosisRun.h"
#include "support/ShownList.h"

namespace meterly::test {

// How a diagnosis comes out.
enum class ReportQuality { healthy, degraded, unavailable };

inline const char* name(ReportQuality quality) {
  switch (quality) {
    case ReportQuality::healthy:
      return "healthy";
    case ReportQuality::degraded:
      return "degraded";
    case ReportQuality::unavailable:
      return "unavailable";
  }
  return "";
}

// A diagnosis of `vendor` at `now`: healthy (official endpoint, clean egress, steady sessions,
// services up), degraded (a relay, a data-centre egress that moved, context rot, an incident,
// an exhausted window) or unavailable (no network, no tool files, no logs, no benchmark).
inline DiagnosticReport diagnosisReport(Vendor vendor, ReportQuality quality, Date now) {
  using namespace DegradationDiagnostics;
  DiagnosisGatherers g;
  LocalCodexConfig codex;
  LocalClaudeConfig claude;
  NetworkProbeResult network;
  std::optional<SessionDiagnosticsSummary> session;
  std::optional<OfficialServiceStatus> google;
  std::vector<GlobalBenchmarkModel> benchmark;
  std::optional<ProviderSnapshot> snapshot;
  std::optional<OfficialRadarSnapshot> radar;
  std::vector<IPObservation> history;

  network.targetHost = vendor == Vendor::gpt ? "chatgpt.com" : "claude.ai";
  if (quality != ReportQuality::unavailable) {
    const bool good = quality == ReportQuality::healthy;
    network.trace = CloudflareTrace{good ? "203.0.113.7" : "198.51.100.23",
                                    good ? ShownText::literal("JP") : ShownText::literal("SG"),
                                    good ? ShownText::literal("NRT") : ShownText::literal("SIN"),
                                    "off",
                                    "TLSv1.3",
                                    "http/2",
                                    good ? 86 : 420};
    IPIntelligence intel;
    intel.ip = network.trace->ip;
    intel.asn = good ? 2516 : 14061;
    intel.org = good ? "KDDI" : "DigitalOcean, LLC";
    intel.purity = good ? IPPurity::residential() : IPPurity::datacenter("机房 IP");
    intel.riskScore = good ? 8 : 82;
    intel.isDatacenter = !good;
    intel.sources = {"ipquery"};
    network.intel = intel;
    if (vendor == Vendor::antigravity) network.extraLatencyMs = good ? 140 : 1900;
    if (!good)
      history = {
          {"203.0.113.7", ShownText::literal("JP"), ShownText::literal("NRT"), now.seconds - 3600}};

    codex.exists = true;
    codex.model = ShownText::clean("gpt-5");
    codex.reasoningEffort = ShownText::clean(good ? "high" : "minimal");
    claude.exists = true;
    claude.model = ShownText::clean(good ? "opus" : "claude-3-5-haiku");
    claude.alwaysThinkingEnabled = good;
    if (!good) {
      codex.baseURL = "https://api.cheap-relay.example/v1";
      codex.baseURLSource = ShownText::clean("config.toml");
      claude.baseURL = "https://relay.example.net";
      claude.baseURLSource = ShownText::clean("ANTHROPIC_BASE_URL");
    }

    SessionDiagnosticsSummary s;
    s.totalTurns7d = 120;
    s.recentTurns24h = 18;
    s.latestProject = ShownText::clean("meterly");
    s.latestModel = ShownText::clean(vendor == Vendor::gpt ? "gpt-5-codex" : "claude-opus-4-1");
    s.latestEffort = ShownText::clean(good ? "high" : "low");
    s.latestContextTokens = good ? 42000 : 186000;
    s.peakRecentContextTokens = good ? 52000 : 190000;
    s.contextWindow = 200000;
    s.baselineModelCounts = {{*s.latestModel, 100}};
    s.recentAvgOutput = good ? 900 : 240;
    s.baselineAvgOutput = 880;
    s.recentAvgReasoning = good ? 1400 : 200;
    s.baselineAvgReasoning = 1300;
    s.recentThinkingRate = good ? 0.9 : 0.2;
    s.baselineThinkingRate = 0.85;
    s.recentLongContextTurns = 6;
    s.recentCacheHitRate = good ? 0.86 : 0.31;
    s.baselineCacheHitRate = 0.84;
    session = s;

    google = good ? OfficialServiceStatus{ShownText::literal("none"),
                                          ShownText::literal("Google Cloud AI 服务正常"),
                                          {},
                                          {},
                                          {}}
                  : OfficialServiceStatus{ShownText::literal("major"),
                                          ShownText::literal("Google AI 服务降级"),
                                          ShownText::literal("Elevated error rates on Gemini"),
                                          {ShownText::literal("Vertex Gemini API（故障中）")},
                                          "https://status.cloud.google.com"};
    benchmark = {{"gpt-5-codex", "GPT-5 Codex", "openai", good ? 86.0 : 71.0},
                 {"claude-opus-4-1", "Claude Opus 4.1", "anthropic", good ? 84.0 : 69.5},
                 {"gemini-3-pro", "Gemini 3 Pro", "google", good ? 88.0 : 72.0}};

    ProviderSnapshot made;
    made.kind = mainKind(vendor);
    QuotaWindow window;
    // The first window of the vendor's full snapshot.
    const ProviderSnapshot full = fullSnapshot(made.kind, now);
    window.title = full.windows.empty() ? ShownText::literal("额度窗口") : full.windows.front().title;
    window.usedPercent = good ? 35 : 100;
    made.windows = {window};
    made.limitReached = !good;
    made.updatedAt = now;
    snapshot = made;

    OfficialRadarSnapshot r;
    r.vendor = vendor;
    r.verdict = ShownText::clean(good ? "近期无重置信号" : "24h 内大概率重置");
    r.level = good ? RadarLevel::low : RadarLevel::high;
    r.prob24hPercent = good ? 12 : 81;
    r.serviceStatus =
        good ? OfficialServiceStatus{ShownText::literal("none"),
                                     ShownText::literal("全部系统正常"),
                                     {},
                                     {},
                                     {}}
             : OfficialServiceStatus{ShownText::literal("major"),
                                     ShownText::literal("部分系统降级"),
                                     ShownText::literal("Elevated errors on Claude Code"),
                                     test::shownList({"Claude Code", "API"}),
                                     {}};
    r.updatedAt = now;
    radar = r;
  } else {
    network.errorMessage = "连接超时";
  }

  g.codexConfig = [codex] { return codex; };
  g.claudeConfig = [claude] { return claude; };
  g.network = [network](Vendor) { return network; };
  g.session = [session](Vendor, Date) { return session; };
  g.googleStatus = [google](std::string*) { return google; };
  g.benchmark = [benchmark](Vendor, std::string*) { return benchmark; };
  g.clock = [now] { return now; };
  return run(vendor, snapshot, radar, history, std::nullopt, now, g).report;
}

// The states of the live probe card's result.
enum class ProbeOutcome { passed, slow, suspiciousFastFail, failed, notInstalled, error };

inline const char* name(ProbeOutcome outcome) {
  switch (outcome) {
    case ProbeOutcome::passed:
      return "passed";
    case ProbeOutcome::slow:
      return "slow";
    case ProbeOutcome::suspiciousFastFail:
      return "fast-fail";
    case ProbeOutcome::failed:
      return "failed";
    case ProbeOutcome::notInstalled:
      return "not-installed";
    case ProbeOutcome::error:
      return "error";
  }
  return "";
}

// A graded probe of `vendor` on a fixed challenge.
inline LiveProbeResult probeResult(Vendor vendor, ProbeOutcome outcome, Date now) {
  const IQChallenge challenge = LiveIQProbe::generateChallenge({7, 9, 3, 5, 1});
  const std::string tool(LiveIQProbe::cliName(vendor));
  const std::string right = "ANSWER=" + std::to_string(challenge.expectedAnswer);
  const std::string wrong = "ANSWER=" + std::to_string(challenge.expectedAnswer + 4);
  ParsedProbeOutput parsed;
  switch (outcome) {
    case ProbeOutcome::passed:
      parsed = {right, ShownText::literal("gpt-5-codex"), 512, 40, 8124};
      break;
    case ProbeOutcome::slow:
      parsed = {right, std::nullopt, std::nullopt, 38, 31200};
      if (vendor == Vendor::claude) parsed.reportedModel = ShownText::literal("claude-opus-4-1");
      break;
    case ProbeOutcome::suspiciousFastFail:
      parsed = {wrong, ShownText::literal("gpt-4o-mini"), 0, 12, 1350};
      break;
    case ProbeOutcome::failed:
      parsed = {"我算出来大概是这个数", std::nullopt, std::nullopt, std::nullopt, 14100};
      break;
    case ProbeOutcome::notInstalled:
      return LiveIQProbe::notInstalledResult(vendor, challenge, now);
    case ProbeOutcome::error:
      return LiveIQProbe::exitFailureResult(
          vendor, challenge, 1, "Error: not logged in (run `" + tool + " login`)", 420, now);
  }
  return LiveIQProbe::judgeProbe(vendor, tool, challenge, parsed, 9000, now);
}

}  // namespace meterly::test
