/*
 * Reads the local Codex and Claude Code configuration into LocalCodexConfig and LocalClaudeConfig.
 * Codex's config.toml is scanned line by line through stripTOMLComment and unquoteTOMLValue,
 * collecting top-level keys and the base_url of each [model_providers.NAME] table; the environment
 * then overrides the base URL. Claude's settings.json supplies its fields directly, and its env
 * object is looked up ahead of the process environment. Each base URL assignment sets
 * baseURLSource alongside it, and a later source overwrites an earlier one, so the order of the
 * blocks is the precedence.
 */
#include "core/diagnosis/LocalToolConfig.h"

#include <charconv>

#include "base/Ascii.h"
#include "base/OutsideText.h"
#include "base/Whitespace.h"
#include "core/diagnosis/DiagnosisText.h"
#include "core/util/LooseJson.h"

namespace meterly::DegradationDiagnostics {
namespace {

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// A name to show: cleaned and bounded; absent when nothing is left.
std::optional<ShownText> shownName(std::string_view text) {
  ShownText shown = ShownText::clean(text);
  if (shown.empty()) return std::nullopt;
  return shown;
}

// The same, without white space at both ends once cleaned.
std::optional<ShownText> trimmedName(std::string_view text) {
  return shownName(trimWhitespace(cleanOutsideText(text)));
}

// The name of a [model_providers.NAME] table, with quotes and spaces around it removed.
std::string providerName(std::string_view section) {
  // For the section `model_providers."my one"` the text after the prefix is `"my one"` and the
  // name is `my one`; only quotes and spaces at the ends go, inner ones stay.
  constexpr std::string_view strip = "\"' ";
  const std::size_t begin = section.find_first_not_of(strip);
  // A text made only of these characters, such as `""`, gives the empty name.
  if (begin == std::string_view::npos) return {};
  const std::size_t end = section.find_last_not_of(strip);
  return std::string(section.substr(begin, end - begin + 1));
}

const std::string* variable(const DiagnosisEnvironment& env, const std::string& name) {
  const auto it = env.find(name);
  return it == env.end() ? nullptr : &it->second;
}

// A decimal integer with an optional sign, nothing around it.
std::optional<std::int64_t> integerText(std::string_view text) {
  // std::from_chars takes a leading '-' but not '+', so a '+' is removed here first and "+-5" is
  // refused. Examples: "+42" gives 42, "-7" gives -7, " 7" gives none.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text such as "12k", or a value outside the int64 range, gives none rather than a
  // partial or clamped number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string stripTOMLComment(std::string_view line) {
  std::string out;
  bool inSingle = false;
  bool inDouble = false;
  bool escaped = false;
  // A single quote toggles only outside double quotes, a double quote only outside single quotes
  // and when not escaped, and a backslash escapes only inside double quotes. Example: `url = "a#b"
  // # note` gives `url = "a#b"`.
  for (char c : line) {
    if (c == '\'' && !inDouble) {
      inSingle = !inSingle;
      out += c;
      escaped = false;
    } else if (c == '"' && !inSingle && !escaped) {
      inDouble = !inDouble;
      out += c;
      escaped = false;
    } else if (c == '#' && !inSingle && !inDouble) {
      break;
    } else {
      out += c;
      // A second backslash clears `escaped`, so in "a\\" the closing quote still ends the string.
      escaped = c == '\\' && inDouble && !escaped;
    }
  }
  return DiagnosisText::trimSpaces(out);
}

std::string unquoteTOMLValue(std::string_view value) {
  std::string text = DiagnosisText::trimSpaces(value);
  // At most one matching pair is removed; mismatched ends such as `"abc'` stay as they are, and no
  // escapes are processed.
  if (text.size() >= 2 && ((text.front() == '"' && text.back() == '"') ||
                           (text.front() == '\'' && text.back() == '\''))) {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

LocalCodexConfig parseCodexConfig(std::string_view text, bool exists,
                                  const DiagnosisEnvironment& env) {
  LocalCodexConfig config;
  config.exists = exists;
  std::map<std::string, std::string> providers;
  std::optional<std::string> provider;  // the name as written, to find its table
  std::string section;

  for (std::string_view rawLine : DiagnosisText::splitLines(text)) {
    const std::string line = DiagnosisText::trimSpaces(rawLine);
    // Whole-line comments are dropped early, before any section or key handling.
    if (line.empty() || line.front() == '#') continue;
    const std::string content = stripTOMLComment(line);
    if (content.empty()) continue;
    // A header's brackets are removed and the inside trimmed; `[[x]]` becomes the section `[x]`,
    // which does not start with the provider prefix and so has its keys skipped like any other
    // table's.
    if (content.front() == '[' && content.back() == ']') {
      section =
          content.size() >= 2
              ? DiagnosisText::trimSpaces(std::string_view(content).substr(1, content.size() - 2))
              : std::string();
      continue;
    }
    const std::size_t equals = content.find('=');
    // Lines without '=' are ignored, including the continuation lines of multi-line values.
    if (equals == std::string::npos) continue;
    const std::string key = DiagnosisText::trimSpaces(std::string_view(content).substr(0, equals));
    std::string value = unquoteTOMLValue(std::string_view(content).substr(equals + 1));

    // Inside a table only model_providers.*.base_url is read; no key under a table is taken as a
    // top-level setting.
    if (!section.empty()) {
      constexpr std::string_view prefix = "model_providers.";
      if (section.starts_with(prefix) && key == "base_url" && !value.empty()) {
        // A later table with the same name overwrites the earlier URL.
        providers[providerName(std::string_view(section).substr(prefix.size()))] = value;
      }
      continue;
    }
    if (key == "model") {
      config.model = shownName(value);
    } else if (key == "model_reasoning_effort") {
      config.reasoningEffort = shownName(value);
    } else if (key == "service_tier") {
      config.serviceTier = shownName(value);
    } else if (key == "model_provider") {
      // `provider` keeps the name as written, since it must match a table name exactly;
      // modelProvider holds the cleaned form for display.
      provider = nonEmpty(value);
      config.modelProvider = provider ? std::optional(ShownText::clean(value)) : std::nullopt;
    } else if ((key == "base_url" || key == "openai_base_url") && !value.empty()) {
      config.baseURL = std::move(value);
      config.baseURLSource = ShownText::literal("config.toml");
    }
  }

  // A top-level base_url wins; the provider table is used only when that key was absent and the
  // named provider's table had a non-empty base_url.
  if (!config.baseURL && provider) {
    if (const auto it = providers.find(*provider); it != providers.end()) {
      config.baseURL = it->second;
      // modelProvider is set whenever `provider` is, so it is present here.
      config.baseURLSource = ShownText::clean("config.toml [model_providers." + *config.modelProvider + "]");
    }
  }

  // OPENAI_API_BASE is consulted only when OPENAI_BASE_URL is not set at all; a blank
  // OPENAI_BASE_URL hides it and then changes nothing.
  const std::string* override = variable(env, "OPENAI_BASE_URL");
  if (override == nullptr) override = variable(env, "OPENAI_API_BASE");
  if (override != nullptr) {
    if (std::string trimmed = trimWhitespace(*override); !trimmed.empty()) {
      config.baseURL = std::move(trimmed);
      config.baseURLSource = ShownText::literal("环境变量 OPENAI_BASE_URL");
    }
  }
  return config;
}

bool isCodexAPIKeyLogin(std::string_view authJson) {
  const auto root = parseJson(authJson);
  if (!root || !root->is_object()) return false;
  bool hasAccountToken = false;
  if (const Json* tokens = memberObject(*root, "tokens")) {
    // value_or("") makes a missing access_token count as no token, the same as an empty one.
    hasAccountToken = !str(*tokens, "access_token").value_or("").empty();
  }
  const bool hasKey = !str(*root, "OPENAI_API_KEY").value_or("").empty();
  // Both must hold: a key together with a non-empty access token reads as an account login.
  return hasKey && !hasAccountToken;
}

LocalClaudeConfig parseClaudeConfig(const std::optional<std::string>& settingsJson, bool exists,
                                    const DiagnosisEnvironment& env) {
  LocalClaudeConfig config;
  config.exists = exists;
  DiagnosisEnvironment settingsEnv;

  const std::optional<Json> root = settingsJson ? parseJson(*settingsJson) : std::nullopt;
  if (root && root->is_object()) {
    const Json& settings = *root;
    // Reads `first` when it is a string or a number and `second` otherwise; so an effortLevel of
    // null falls back to reasoningEffort, while an empty-string effortLevel does not and gives
    // none.
    const auto textOrFallback = [&](std::string_view first, std::string_view second) {
      const Json* value = member(settings, first);
      const bool usable = value != nullptr && (value->is_string() || value->is_number());
      return nonEmpty(trimWhitespace(str(settings, usable ? first : second).value_or("")));
    };
    config.model = trimmedName(str(settings, "model").value_or(""));
    config.alwaysThinkingEnabled = flag(settings, "alwaysThinkingEnabled");
    if (auto effort = textOrFallback("effortLevel", "reasoningEffort")) {
      config.effortLevel = trimmedName(*effort);
    }
    config.fastMode = flag(settings, "fastMode");
    if (auto base = textOrFallback("baseUrl", "baseURL")) {
      config.baseURL = std::move(base);
      config.baseURLSource = ShownText::literal("settings.json");
    }
    if (const Json* object = memberObject(settings, "env")) {
      for (const auto& [key, value] : object->items()) {
        // Only entries that str returns as text go into settingsEnv; the rest are left out.
        if (auto text = str(*object, key)) settingsEnv[key] = *text;
      }
    }
  }

  // A key of the settings' env object hides the process variable, even when it is blank.
  const auto lookup = [&](const std::string& name) -> const std::string* {
    if (const std::string* value = variable(settingsEnv, name)) return value;
    return variable(env, name);
  };
  // ANTHROPIC_MODEL fills the model only when settings.json gave none.
  if (const std::string* model = lookup("ANTHROPIC_MODEL"); model != nullptr && !config.model) {
    config.model = trimmedName(*model);
  }
  if (const std::string* budget = lookup("MAX_THINKING_TOKENS")) {
    // A budget that is not a plain integer, such as "8k", leaves maxThinkingTokens absent.
    config.maxThinkingTokens = integerText(*budget);
  }
  if (const std::string* disable = lookup("DISABLE_INTERLEAVED_THINKING")) {
    const std::string lower = asciiLowercased(*disable);
    // Compared lower-cased, so "TRUE" and "True" count, while "yes" or "on" do not.
    config.disableInterleavedThinking = lower == "1" || lower == "true";
  }

  // Unlike `lookup`, the process variable wins here: the settings env replaces settings.json's
  // baseUrl, then the process ANTHROPIC_BASE_URL replaces both; a blank value at either step keeps
  // what was there.
  if (const std::string* base = variable(settingsEnv, "ANTHROPIC_BASE_URL")) {
    if (std::string trimmed = trimWhitespace(*base); !trimmed.empty()) {
      config.baseURL = std::move(trimmed);
      config.baseURLSource = ShownText::literal("settings.json (env)");
    }
  }
  if (const std::string* base = variable(env, "ANTHROPIC_BASE_URL")) {
    if (std::string trimmed = trimWhitespace(*base); !trimmed.empty()) {
      config.baseURL = std::move(trimmed);
      config.baseURLSource = ShownText::literal("环境变量 ANTHROPIC_BASE_URL");
    }
  }
  return config;
}

}  // namespace meterly::DegradationDiagnostics
