// Reading the Codex config.toml and the Claude Code settings.
#include <gtest/gtest.h>

#include <string>

#include "core/diagnosis/LocalToolConfig.h"

namespace meterly {
namespace {

using namespace DegradationDiagnostics;

// The reader handles CRLF endings, trailing comments and single-quoted values. A "#" inside quotes
// is kept, and a bare value has its surrounding spaces trimmed. Keys under [profiles.fast] are
// skipped, as is the [[model_providers.relay]] array table. The quoted table name 'relay' still
// matches provider "relay".
TEST(CodexConfig, TomlSubset) {
  const std::string toml =
      "# a comment\r\n"
      "model = \"gpt-5-codex\" # trailing\r\n"
      "model_reasoning_effort = 'low' # single\n"
      "service_tier = \"fl#ex\"\n"
      "  model_provider = relay  \n"
      "\n"
      "[profiles.fast]\n"
      "base_url = \"https://ignored.example\"\n"
      "model = \"ignored\"\n"
      "[model_providers.'relay']\n"
      "base_url = \"https://relay.example/v1\"\n"
      "[[model_providers.relay]]\n"
      "base_url = \"https://array.example\"\n";
  // The arguments are the file text, whether the file exists, and the process environment.
  const LocalCodexConfig config = parseCodexConfig(toml, true, {});
  EXPECT_TRUE(config.exists);
  EXPECT_EQ(config.model, "gpt-5-codex");
  EXPECT_EQ(config.reasoningEffort, "low");
  EXPECT_EQ(config.serviceTier, "fl#ex");
  EXPECT_EQ(config.modelProvider, "relay");
  EXPECT_EQ(config.baseURL, "https://relay.example/v1");
  // The source names the provider table with its quotes dropped.
  EXPECT_EQ(config.baseURLSource, "config.toml [model_providers.relay]");
  EXPECT_FALSE(config.isAPIKeyMode);

  // A top-level base_url anywhere wins over the provider table; an empty value is ignored.
  const auto topLevel = parseCodexConfig(
      "model_provider = \"relay\"\n[model_providers.\"relay\"]\nbase_url = \"https://t.example\"\n",
      true, {});
  // The double-quoted table name matches the provider just as the single-quoted one did.
  EXPECT_EQ(topLevel.baseURL, "https://t.example");
  const auto both = parseCodexConfig(
      "openai_base_url = \"https://top.example\"\nbase_url = \"\"\nmodel = \"x\"\nmodel = \"\"\n"
      "model_provider = \"relay\"\n[model_providers.relay]\nbase_url = \"https://t.example\"\n",
      true, {});
  // openai_base_url counts as the top-level key. The empty base_url after it is skipped instead of
  // clearing it, unlike the empty model below.
  EXPECT_EQ(both.baseURL, "https://top.example");
  EXPECT_EQ(both.baseURLSource, "config.toml");
  EXPECT_EQ(both.model, std::nullopt);  // an empty value clears
}

// Even with no file, the environment is read. The value is trimmed of spaces and the trailing
// newline.
TEST(CodexConfig, EnvironmentOverride) {
  const auto empty = parseCodexConfig("", false, {{"OPENAI_BASE_URL", " https://env.example \n"}});
  EXPECT_FALSE(empty.exists);
  EXPECT_EQ(empty.baseURL, "https://env.example");
  EXPECT_EQ(empty.baseURLSource, "环境变量 OPENAI_BASE_URL");

  const auto apiBase = parseCodexConfig("base_url = \"https://file\"", true,
                                        {{"OPENAI_API_BASE", "https://api-base.example"}});
  EXPECT_EQ(apiBase.baseURL, "https://api-base.example");
  // OPENAI_API_BASE also overrides the file but is reported under the OPENAI_BASE_URL label.
  EXPECT_EQ(apiBase.baseURLSource, "环境变量 OPENAI_BASE_URL");

  const auto blank =
      parseCodexConfig("base_url = \"https://file\"", true,
                       {{"OPENAI_BASE_URL", "  "}, {"OPENAI_API_BASE", "https://b"}});
  // A blank OPENAI_BASE_URL is not used, yet it also keeps OPENAI_API_BASE from being consulted,
  // so the file's value stands.
  EXPECT_EQ(blank.baseURL, "https://file");
  EXPECT_EQ(blank.baseURLSource, "config.toml");
}

// The comment stripper tracks basic strings, including escaped quotes, and literal strings. In
// 'it''s' the doubled quote closes and reopens, so the final "#" is still outside. The unquoter
// trims, then removes only a matching pair of quotes. Mismatched or lone quotes and arrays come
// back as given.
TEST(CodexConfig, CommentAndQuoteHelpers) {
  EXPECT_EQ(stripTOMLComment(R"(a = "x # y" # z)"), R"(a = "x # y")");
  EXPECT_EQ(stripTOMLComment(R"(a = "say \"#\" now" # z)"), R"(a = "say \"#\" now")");
  EXPECT_EQ(stripTOMLComment("a = 'it''s' # z"), "a = 'it''s'");
  EXPECT_EQ(stripTOMLComment("# all"), "");
  EXPECT_EQ(unquoteTOMLValue(" \"v\" "), "v");
  EXPECT_EQ(unquoteTOMLValue("'v'"), "v");
  EXPECT_EQ(unquoteTOMLValue("\"v'"), "\"v'");
  EXPECT_EQ(unquoteTOMLValue("\""), "\"");
  EXPECT_EQ(unquoteTOMLValue("[1, 2]"), "[1, 2]");
}

// API-key login needs a non-empty OPENAI_API_KEY and no non-empty access token. Text that is not a
// JSON object gives false.
TEST(CodexConfig, APIKeyLogin) {
  EXPECT_TRUE(isCodexAPIKeyLogin(R"({"OPENAI_API_KEY": "sk-abc"})"));
  EXPECT_FALSE(
      isCodexAPIKeyLogin(R"({"OPENAI_API_KEY": "sk-abc", "tokens": {"access_token": "t"}})"));
  EXPECT_TRUE(
      isCodexAPIKeyLogin(R"({"OPENAI_API_KEY": "sk-abc", "tokens": {"access_token": ""}})"));
  EXPECT_FALSE(isCodexAPIKeyLogin(R"({"OPENAI_API_KEY": ""})"));
  EXPECT_FALSE(isCodexAPIKeyLogin("not json"));
  EXPECT_FALSE(isCodexAPIKeyLogin(R"(["OPENAI_API_KEY"])"));
}

// The settings model is trimmed and wins over ANTHROPIC_MODEL from both the settings env and the
// process. A numeric 0 reads as false for the thinking switch. The numeric 0 budget is kept as 0.
// The settings env ANTHROPIC_BASE_URL beats the top-level baseUrl, and a non-string env entry is
// tolerated.
TEST(ClaudeConfig, SettingsAndEnvironment) {
  const auto config = parseClaudeConfig(R"({
      "model": "  claude-opus-4-1  ", "alwaysThinkingEnabled": 0, "effortLevel": " ",
      "reasoningEffort": "high", "fastMode": true, "baseUrl": "https://a.example",
      "env": {"MAX_THINKING_TOKENS": 0, "DISABLE_INTERLEAVED_THINKING": true,
              "ANTHROPIC_BASE_URL": "https://env.example", "ANTHROPIC_MODEL": "ignored",
              "OTHER": [1]}})",
                                        true, {{"ANTHROPIC_MODEL", "also-ignored"}});
  EXPECT_TRUE(config.exists);
  EXPECT_EQ(config.model, "claude-opus-4-1");
  EXPECT_EQ(config.alwaysThinkingEnabled, false);
  EXPECT_EQ(config.effortLevel, std::nullopt);  // blank: no fall-back to reasoningEffort
  EXPECT_EQ(config.fastMode, true);
  EXPECT_EQ(config.maxThinkingTokens, 0);
  EXPECT_TRUE(config.disableInterleavedThinking);
  EXPECT_EQ(config.baseURL, "https://env.example");
  EXPECT_EQ(config.baseURLSource, "settings.json (env)");

  // A blank model falls through to the trimmed process ANTHROPIC_MODEL. A missing effortLevel,
  // unlike a blank one, falls back to reasoningEffort. The process's "TRUE" sets the interleaving
  // switch. The process ANTHROPIC_BASE_URL beats both settings values.
  const auto process = parseClaudeConfig(
      R"({"model": " ", "reasoningEffort": "low", "baseURL": "https://b.example",
          "env": {"MAX_THINKING_TOKENS": " 5", "ANTHROPIC_BASE_URL": "https://env.example"}})",
      true,
      {{"ANTHROPIC_MODEL", " claude-sonnet-4-5 "},
       {"ANTHROPIC_BASE_URL", "https://proc.example"},
       {"DISABLE_INTERLEAVED_THINKING", "TRUE"},
       {"MAX_THINKING_TOKENS", "7"}});
  EXPECT_EQ(process.model, "claude-sonnet-4-5");
  EXPECT_EQ(process.effortLevel, "low");
  EXPECT_EQ(process.maxThinkingTokens, std::nullopt);  // the settings' value hides the variable
  EXPECT_TRUE(process.disableInterleavedThinking);
  EXPECT_EQ(process.baseURL, "https://proc.example");
  EXPECT_EQ(process.baseURLSource, "环境变量 ANTHROPIC_BASE_URL");

  // A top-level baseURL with no env entry is reported as coming from the file itself.
  const auto settingsOnly = parseClaudeConfig(R"({"baseURL": "https://b.example"})", true, {});
  EXPECT_EQ(settingsOnly.baseURLSource, "settings.json");
}

// A missing file, unreadable JSON and a non-object all still read the environment. exists follows
// the flag given, so the broken text counts as existing. A leading plus is accepted in the budget.
TEST(ClaudeConfig, MissingOrBrokenSettingsStillReadTheEnvironment) {
  for (const std::optional<std::string>& data :
       {std::optional<std::string>(), std::optional<std::string>("{broken"),
        std::optional<std::string>("[]")}) {
    const auto config = parseClaudeConfig(
        data, data.has_value(),
        {{"MAX_THINKING_TOKENS", "+12"}, {"ANTHROPIC_MODEL", "claude-haiku-4-5"}});
    EXPECT_EQ(config.exists, data.has_value());
    EXPECT_EQ(config.model, "claude-haiku-4-5");
    EXPECT_EQ(config.maxThinkingTokens, 12);
    EXPECT_EQ(config.alwaysThinkingEnabled, std::nullopt);
  }
  // The budget must be plain optionally signed decimal digits within range. An empty value, an
  // exponent, overflow, doubled signs and trailing space all give no value, while "-3" is kept.
  for (const char* budget : {"", "1e3", "99999999999999999999", "--1", "+-1", "12 "}) {
    EXPECT_EQ(
        parseClaudeConfig(std::nullopt, false, {{"MAX_THINKING_TOKENS", budget}}).maxThinkingTokens,
        std::nullopt)
        << budget;
  }
  EXPECT_EQ(
      parseClaudeConfig(std::nullopt, false, {{"MAX_THINKING_TOKENS", "-3"}}).maxThinkingTokens,
      -3);
}

}  // namespace
}  // namespace meterly

namespace meterly {
namespace {

using namespace DegradationDiagnostics;

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so for valid UTF-8 this is
// the code-point count and "…" counts once.
std::size_t codePoints(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Each name here is 300,006 characters; all shown fields, including the provider table's source
// label, must come out at most 300 code points.
TEST(ToolConfigNames, EveryShownNameIsCutToAShownTextsLength) {
  // Every name a report may show, 300,000 characters long in the file or the environment: read
  // as the start of the name, cut with "…", so no output grows with it.
  const std::string huge = "gpt-5-" + std::string(300000, 'x');
  // Builds one `key = "<huge>"` line for the Codex file.
  const auto quoted = [&](const char* key) { return std::string(key) + " = \"" + huge + "\"\n"; };
  // The provider table's name is the same huge text, so matching must survive the cut.
  const LocalCodexConfig codex = parseCodexConfig(
      quoted("model") + quoted("model_reasoning_effort") + quoted("service_tier") +
          quoted("model_provider") + "[model_providers." + huge +
          "]\nbase_url = \"https://relay.example/v1\"\n",
      true, {});
  const LocalClaudeConfig fromSettings = parseClaudeConfig(
      R"({"model": ")" + huge + R"(", "effortLevel": ")" + huge + R"("})", true, {});
  const LocalClaudeConfig fromEnvironment =
      parseClaudeConfig(std::nullopt, false, {{"ANTHROPIC_MODEL", huge}});
  EXPECT_EQ(codex.baseURL, "https://relay.example/v1");  // the long name still finds its table

  struct Case {
    const char* name;
    std::optional<std::string_view> text;
  };
  // Lets one Case list hold each field as an optional view, with an absent field staying absent.
  const auto view = [](const auto& text) -> std::optional<std::string_view> {
    if (!text) return std::nullopt;
    return std::string_view(*text);
  };
  for (const Case& c : {Case{"model", view(codex.model)},
                        Case{"reasoning effort", view(codex.reasoningEffort)},
                        Case{"service tier", view(codex.serviceTier)},
                        Case{"provider", view(codex.modelProvider)},
                        Case{"provider's table", view(codex.baseURLSource)},
                        Case{"Claude model", view(fromSettings.model)},
                        Case{"Claude effort", view(fromSettings.effortLevel)},
                        Case{"ANTHROPIC_MODEL", view(fromEnvironment.model)}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.text);
    EXPECT_LE(codePoints(*c.text), 300u);
    // The start of the name survives the cut, and the end is a run of x followed by "…".
    EXPECT_NE(c.text->find("gpt-5-xxxx"), std::string_view::npos);
    EXPECT_TRUE(c.text->ends_with("xxx…"));
  }
}

}  // namespace
}  // namespace meterly
