#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnosis/DiagnosticReport.h"
#include "core/diagnosis/GlobalBenchmark.h"
#include "core/diagnosis/IPDrift.h"
#include "core/diagnosis/LocalToolConfig.h"
#include "core/diagnosis/NetworkProbeResult.h"
#include "core/logs/SessionDiagnosticsSummary.h"
#include "core/model/OfficialRadarSnapshot.h"
#include "core/model/ProviderSnapshot.h"

// The four check builders of a diagnosis and their helpers. All are pure functions.
namespace meterly::DegradationDiagnostics {

// Network items: "net.reachability" alone without a trace (a failure, or "not available" when
// no trace was asked for), else "net.region", "net.purity", "net.drift".
std::vector<DiagnosticCheckItem> evaluateNetworkChecks(Vendor vendor,
                                                       const NetworkProbeResult& network,
                                                       const IPDriftStatus& ipDrift);

// Configuration items of the vendor's local tool (or, for Antigravity, its model groups).
std::vector<DiagnosticCheckItem> evaluateConfigChecks(
    Vendor vendor, const std::optional<LocalCodexConfig>& codexConfig,
    const std::optional<LocalClaudeConfig>& claudeConfig,
    const std::optional<SessionDiagnosticsSummary>& session,
    const std::optional<ProviderSnapshot>& snapshot);

// Session items: context rot, laziness and prompt cache from the session-log statistics.
std::vector<DiagnosticCheckItem> evaluateSessionChecks(
    Vendor vendor, const std::optional<SessionDiagnosticsSummary>& session);

// Service items: "svc.status", then at most one each of "svc.quota", "svc.benchmark",
// "svc.radar".
std::vector<DiagnosticCheckItem> evaluateServiceAndQuotaChecks(
    Vendor vendor, const std::optional<ProviderSnapshot>& snapshot,
    const std::optional<OfficialRadarSnapshot>& radar,
    const std::optional<GlobalBenchmarkSnapshot>& benchmark, Date now);

// An item of a block; an empty advice is none.
DiagnosticCheckItem checkItem(DiagnosticCategory category, std::string id, ItemText title,
                              DiagnosticSeverity severity, DiagnosticEvidence evidence,
                              ItemText value, ItemText summary, ItemText advice = {});

// Country code to region name of the regions the vendors restrict.
const std::map<std::string, std::string, std::less<>>& restrictedRegions();

// "203.0.113.7" gives "203.0.*.*", "2001:db8::1" gives "2001:db8:*"; anything else unmasked.
std::string maskIP(std::string_view ip);

// Whether the base URL's host is one of the vendor's own API or web hosts.
bool isOfficialHost(std::string_view url, Vendor vendor);

// 1 light, 2 standard, 3 flagship, 0 unrated. Gemini names are judged without their "gemini",
// which would otherwise read as a light "mini".
int modelTier(std::string_view model);

// The model with the most turns; between equal counts the higher tier, then the first name.
std::optional<ShownText> dominantModel(const std::map<ShownText, int>& counts);

// What a relay base URL shows: its host only (for text without a scheme, the part that names
// the host), with key-like strings masked. Never a path, query or user name.
ShownText relayHost(std::string_view baseURL);

// A text from local configuration or logs as it may appear in a report: key-like strings
// (sk-..., Bearer ..., api_key=...) masked.
std::string localText(std::string_view text);
ShownText localText(const ShownText& text);

}  // namespace meterly::DegradationDiagnostics
