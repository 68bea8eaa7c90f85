#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/diagnosis/GlobalBenchmark.h"
#include "core/diagnosis/LocalToolConfig.h"
#include "core/model/OfficialRadarSnapshot.h"
#include "core/util/Http.h"
#include "providers/diagnosis/DiagnosisHttp.h"

// The diagnosis's other gatherers: the Google Cloud incidents feed, the outside benchmark page
// and the local tool configuration. None of them throws; a failure is an absent or empty answer.
namespace meterly::DegradationDiagnostics {

// The AI incidents of Google Cloud's status page ("/incidents.json" of `googleCloudStatus`).
std::optional<OfficialServiceStatus> fetchGoogleCloudAIStatus(
    const HttpSession& session = probeSession());

// The vendor's records of the benchmark page (the home page of `benchmarkSite`), best first.
std::vector<GlobalBenchmarkModel> fetchGlobalBenchmark(Vendor vendor,
                                                       const HttpSession& session = probeSession());

// config.toml and auth.json of the Codex home, with the environment's base-URL override.
LocalCodexConfig readLocalCodexConfig(const std::string& codexHome,
                                      const DiagnosisEnvironment& env);

// The first settings.json found in Paths::claudeCodeFolders ($CLAUDE_CONFIG_DIR, ~/.claude,
// ~/.config/claude), with the environment.
LocalClaudeConfig readLocalClaudeConfig(const std::string& home, const DiagnosisEnvironment& env);

}  // namespace meterly::DegradationDiagnostics
