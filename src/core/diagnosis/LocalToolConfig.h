#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/ShownText.h"

namespace meterly {

using DiagnosisEnvironment = std::map<std::string, std::string>;

// How the Codex CLI is configured. Optional texts are absent or non-empty; the names are shown
// texts, the base URL is used as it is.
struct LocalCodexConfig {
  bool exists = false;  // config.toml exists in the Codex home
  std::optional<ShownText> model;
  std::optional<ShownText> reasoningEffort;
  std::optional<ShownText> serviceTier;
  std::optional<ShownText> modelProvider;
  std::optional<std::string> baseURL;
  std::optional<ShownText> baseURLSource;  // set exactly when baseURL is
  bool isAPIKeyMode = false;  // logged in with an API key rather than a ChatGPT account

  bool operator==(const LocalCodexConfig&) const = default;
};

// How Claude Code is configured. Optional texts are absent or non-empty; the names are shown
// texts, the base URL is used as it is.
struct LocalClaudeConfig {
  bool exists = false;  // a settings.json was found
  std::optional<ShownText> model;
  std::optional<bool> alwaysThinkingEnabled;
  std::optional<ShownText> effortLevel;
  std::optional<bool> fastMode;
  std::optional<std::int64_t> maxThinkingTokens;
  bool disableInterleavedThinking = false;
  std::optional<std::string> baseURL;
  std::optional<ShownText> baseURLSource;  // set exactly when baseURL is

  bool operator==(const LocalClaudeConfig&) const = default;
};

namespace DegradationDiagnostics {

// The few keys of a Codex config.toml that matter (a small subset of TOML read line by line),
// then the OPENAI_BASE_URL / OPENAI_API_BASE override. `isAPIKeyMode` stays false.
LocalCodexConfig parseCodexConfig(std::string_view text, bool exists,
                                  const DiagnosisEnvironment& env);

// Whether a Codex auth.json holds a non-empty OPENAI_API_KEY and no account token. The key's
// value is not kept. Text that is not a JSON object gives false.
bool isCodexAPIKeyLogin(std::string_view authJson);

// A Claude Code settings.json (absent: none found or unreadable) with the environment.
LocalClaudeConfig parseClaudeConfig(const std::optional<std::string>& settingsJson, bool exists,
                                    const DiagnosisEnvironment& env);

// Helpers of the TOML reading: the line without its "#" comment (quotes respected), trimmed; the
// value without one pair of enclosing quotes, trimmed.
std::string stripTOMLComment(std::string_view line);
std::string unquoteTOMLValue(std::string_view value);

}  // namespace DegradationDiagnostics
}  // namespace meterly
