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
// Without an answer, `whyNot` (when given) receives why, the host first; it stays as it is when
// the feed has no origin and nothing was asked.
std::optional<OfficialServiceStatus> fetchGoogleCloudAIStatus(
    const HttpSession& session = probeSession(), std::string* whyNot = nullptr);

// The vendor's records of the benchmark page (the home page of `benchmarkSite`), best first. A
// page that could not be read gives why in `whyNot` (when given), the host first; a page read
// that has no record of the vendor is no failure.
std::vector<GlobalBenchmarkModel> fetchGlobalBenchmark(Vendor vendor,
                                                       const HttpSession& session = probeSession(),
                                                       std::string* whyNot = nullptr);

// config.toml and auth.json of the Codex home, with the environment's base-URL override.
LocalCodexConfig readLocalCodexConfig(const std::string& codexHome,
                                      const DiagnosisEnvironment& env);

// The first settings.json found in Paths::claudeCodeFolders ($CLAUDE_CONFIG_DIR, ~/.claude,
// ~/.config/claude), with the environment.
LocalClaudeConfig readLocalClaudeConfig(const std::string& home, const DiagnosisEnvironment& env);

}  // namespace meterly::DegradationDiagnostics
