// The local tools' configuration as a diagnosis reads it: a Codex config.toml (with its comment
// and quote helpers) and auth.json, a Claude Code settings.json, the environment's overrides, and
// the relay host a report shows of a base URL, and the configuration items of a report built of
// what was read (parts: file \0 environment value).
#include "FuzzSupport.h"
#include "base/Whitespace.h"
#include "core/diagnosis/DiagnosisChecks.h"
#include "core/diagnosis/DiagnosisText.h"
#include "core/diagnosis/LocalToolConfig.h"

using namespace meterly;
using namespace meterly::DegradationDiagnostics;

namespace {

void checkText(const std::optional<std::string>& text) {
  FUZZ_CHECK(!text || !text->empty());
}

// A name shown as read: present only with something to show, clean and bounded.
void checkText(const std::optional<ShownText>& text) {
  FUZZ_CHECK(!text || !text->empty());
  FUZZ_CHECK(fuzz::isShownIfPresent(text));
}

void checkCodex(const LocalCodexConfig& config) {
  for (const auto* text : {&config.model, &config.reasoningEffort, &config.serviceTier,
                           &config.modelProvider, &config.baseURLSource}) {
    checkText(*text);
  }
  checkText(config.baseURL);
  FUZZ_CHECK(config.baseURL.has_value() == config.baseURLSource.has_value());
  FUZZ_CHECK(!config.isAPIKeyMode);
}

void checkClaude(const LocalClaudeConfig& config) {
  for (const auto* text : {&config.model, &config.effortLevel, &config.baseURLSource}) {
    checkText(*text);
  }
  checkText(config.baseURL);
  FUZZ_CHECK(config.baseURL.has_value() == config.baseURLSource.has_value());
}

// Only the host: never a path, query, fragment or user name, and never nothing.
void checkRelayHost(std::string_view baseURL) {
  const std::string host = relayHost(baseURL);
  FUZZ_CHECK(!host.empty());
  FUZZ_CHECK(host.find_first_of("/?#@\\ \t") == std::string::npos);
}

// What a report shows of the configuration and of the session's model and effort (the second
// part): every item says something, and no key of it is shown in the clear.
void checkItems(Vendor vendor, const LocalCodexConfig& codex, const LocalClaudeConfig& claude,
                const std::string& variable) {
  SessionDiagnosticsSummary session;
  session.latestModel = ShownText::clean(variable);
  session.latestEffort = ShownText::clean(variable);
  session.baselineModelCounts[ShownText::clean(variable)] = 3;
  for (const auto& withSession : {std::optional<SessionDiagnosticsSummary>(),
                                  std::optional<SessionDiagnosticsSummary>(session)}) {
    const auto items = evaluateConfigChecks(vendor, codex, claude, withSession, std::nullopt);
    FUZZ_CHECK(!items.empty());
    for (const DiagnosticCheckItem& item : items) {
      FUZZ_CHECK(!item.summary.empty());
      for (const ItemText* text : {&item.value, &item.summary}) {
        FUZZ_CHECK(!fuzz::holdsKeyLikeString(text->view()));
        // At most a few names in our own sentence.
        FUZZ_CHECK(text->size() < 4 * 4 * ShownText::maxCharacters);
      }
      FUZZ_CHECK(!fuzz::holdsKeyLikeString(item.advice.value_or(ItemText()).view()));
    }
  }
  const int tier = modelTier(variable);
  FUZZ_CHECK(tier >= 0 && tier <= 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto parts = fuzz::parts(input, 2);
  const std::string_view file = parts[0];
  const std::string variable = parts.size() > 1 ? std::string(parts[1]) : std::string();

  checkCodex(parseCodexConfig(file, true, {}));
  for (const char* name : {"OPENAI_BASE_URL", "OPENAI_API_BASE"}) {
    const LocalCodexConfig config = parseCodexConfig(file, false, {{name, variable}});
    checkCodex(config);
    FUZZ_CHECK(!config.exists);
    if (const std::string trimmed = trimWhitespace(variable); !trimmed.empty()) {
      FUZZ_CHECK(config.baseURL == trimmed);
    }
  }
  for (const std::string_view line : DiagnosisText::splitLines(file)) {
    const std::string content = stripTOMLComment(line);
    FUZZ_CHECK(line.find(content) != std::string_view::npos);
    FUZZ_CHECK(stripTOMLComment(content) == content);
    const std::string value = unquoteTOMLValue(line);
    FUZZ_CHECK(line.find(value) != std::string_view::npos);
  }
  isCodexAPIKeyLogin(file);

  const std::optional<std::string> settings(file);
  checkClaude(parseClaudeConfig(settings, true, {}));
  const DiagnosisEnvironment env{{"ANTHROPIC_MODEL", variable},
                                 {"MAX_THINKING_TOKENS", variable},
                                 {"DISABLE_INTERLEAVED_THINKING", variable},
                                 {"ANTHROPIC_BASE_URL", variable}};
  checkClaude(parseClaudeConfig(settings, true, env));
  checkClaude(parseClaudeConfig(std::nullopt, false, env));

  const LocalCodexConfig codex = parseCodexConfig(file, true, {{"OPENAI_BASE_URL", variable}});
  const LocalClaudeConfig claude = parseClaudeConfig(settings, true, env);
  for (const Vendor vendor : {Vendor::gpt, Vendor::claude}) {
    checkItems(vendor, codex, claude, variable);
    isOfficialHost(file, vendor);
    isOfficialHost(variable, vendor);
  }

  checkRelayHost(file);
  checkRelayHost(variable);
  return 0;
}
