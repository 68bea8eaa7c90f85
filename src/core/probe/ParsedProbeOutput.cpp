#include "core/probe/ParsedProbeOutput.h"

#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <vector>

#include "base/Ascii.h"
#include "base/OutsideText.h"
#include "base/Whitespace.h"
#include "base/Graphemes.h"
#include "core/util/LooseJson.h"
#include "core/util/Plausible.h"

namespace meterly::LiveIQProbe {

namespace {

using Int = std::int64_t;

// Length of the line break at `text[i]` (line feed, vertical tab, form feed, carriage return,
// NEL, line or paragraph separator); 0 when there is none.
std::size_t lineBreakAt(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte >= 0x0A && byte <= 0x0D) return 1;
  if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
    return 2;
  }
  if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
    const auto last = static_cast<unsigned char>(text[i + 2]);
    if (last == 0xA8 || last == 0xA9) return 3;
  }
  return 0;
}

// The text's lines, split at every line break, without the empty ones.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t length = lineBreakAt(text, i)) {
      if (i > start) lines.push_back(text.substr(start, i - start));
      i += length;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A token count under `key`: absent when the key is missing or null, 0 when the value is not a
// number, else the number cut toward zero (saturating).
std::optional<Int> tokenCount(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  const auto number = num(object, key);
  return number ? saturatingInt64(std::trunc(*number)) : 0;
}

// A duration in milliseconds: the number rounded half away from zero, at least 0. One that no
// run could take (Plausible::runSeconds) is unknown, as a missing one: the run's own clock counts.
std::optional<Int> milliseconds(std::optional<double> value) {
  if (!value || !Plausible::runSeconds(*value / 1000)) return std::nullopt;
  return std::max<Int>(0, saturatingInt64(std::round(*value)));
}

// A count that reads as 0 when its key is missing (a null still reads as absent).
std::optional<Int> countOrZero(const Json& object, std::string_view key) {
  return member(object, key) == nullptr ? std::optional<Int>(0) : tokenCount(object, key);
}

std::optional<Json> parseObjectText(std::string_view text) {
  auto value = parseJson(text);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

// The whole output as one JSON object, or absent; the trimmed output becomes the reply of
// `parsed` until the document names one.
std::optional<Json> wholeDocument(std::string_view output, ParsedProbeOutput& parsed) {
  parsed.responseText = trimWhitespace(output);
  return parseObjectText(parsed.responseText);
}

std::optional<Int> decimal(std::string_view digits) {
  Int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The first group of the last match of `pattern` in `text`.
std::optional<std::string_view> lastMatch(const RE2& pattern, std::string_view text) {
  std::optional<std::string_view> found;
  re2::StringPiece groups[2];
  std::size_t position = 0;
  while (position <= text.size() &&
         pattern.Match(re2::StringPiece(text.data(), text.size()), position, text.size(),
                       RE2::UNANCHORED, groups, 2)) {
    found = std::string_view(groups[1].data(), groups[1].size());
    const std::size_t end =
        static_cast<std::size_t>(groups[0].data() - text.data()) + groups[0].size();
    position = end > position ? end : position + 1;
  }
  return found;
}

}  // namespace

ParsedProbeOutput parseCodexOutput(std::string_view output) {
  const std::string trimmed = trimWhitespace(output);
  ParsedProbeOutput parsed;
  std::optional<std::string> reply;
  for (std::string_view rawLine : nonEmptyLines(trimmed)) {
    const std::string line = trimWhitespace(rawLine);
    if (line.empty() || line.front() != '{') continue;
    const auto event = parseObjectText(line);
    if (!event) continue;
    const Json* item = memberObject(*event, "item");

    if (auto model = shownStr(*event, "model")) {
      parsed.reportedModel = std::move(model);
    } else if (item != nullptr) {
      if (auto itemModel = shownStr(*item, "model")) parsed.reportedModel = std::move(itemModel);
    }
    if (item != nullptr) {
      const auto type = str(*item, "type");
      if (type == "agent_message" || type == "message") {
        if (auto text = str(*item, "text")) {
          std::string candidate = trimWhitespace(*text);
          if (!candidate.empty()) reply = std::move(candidate);
        }
      }
    }
    if (auto text = str(*event, "text")) {
      std::string candidate = trimWhitespace(*text);
      if (asciiUppercased(candidate).find("ANSWER") != std::string::npos)
        reply = std::move(candidate);
    }
    if (const Json* usage = memberObject(*event, "usage")) {
      if (auto count = tokenCount(*usage, "output_tokens")) parsed.outputTokens = count;
      if (auto count = tokenCount(*usage, "reasoning_output_tokens")) parsed.thinkingTokens = count;
    }
  }
  parsed.responseText = reply ? std::move(*reply) : trimmed;
  return parsed;
}

ParsedProbeOutput parseClaudeOutput(std::string_view output) {
  ParsedProbeOutput parsed;
  const auto root = wholeDocument(output, parsed);
  if (!root) return parsed;
  if (auto result = str(*root, "result")) {
    parsed.responseText = std::move(*result);
  } else if (auto response = str(*root, "response")) {
    parsed.responseText = std::move(*response);
  }
  parsed.durationMs = milliseconds(num(*root, "duration_ms"));
  parsed.reportedModel = shownStr(*root, "model");
  if (const Json* usage = memberObject(*root, "usage")) {
    parsed.outputTokens = countOrZero(*usage, "output_tokens");
  }
  if (const Json* modelUsage = memberObject(*root, "modelUsage");
      modelUsage && !modelUsage->empty()) {
    // Object keys are kept in byte order: the first is the smallest.
    const auto first = modelUsage->begin();
    if (!parsed.reportedModel) parsed.reportedModel = ShownText::clean(first.key());
    if (!parsed.outputTokens && first.value().is_object()) {
      parsed.outputTokens = countOrZero(first.value(), "outputTokens");
    }
  }
  return parsed;
}

ParsedProbeOutput parseAgyOutput(std::string_view output) {
  ParsedProbeOutput parsed;
  const auto root = wholeDocument(output, parsed);
  if (!root) return parsed;
  if (auto response = str(*root, "response")) parsed.responseText = std::move(*response);
  if (const Json* usage = memberObject(*root, "usage")) {
    parsed.thinkingTokens = tokenCount(*usage, "thinking_tokens");
    parsed.outputTokens = tokenCount(*usage, "output_tokens");
  }
  if (auto seconds = num(*root, "duration_seconds"))
    parsed.durationMs = milliseconds(*seconds * 1000);
  parsed.reportedModel = shownStr(*root, "model");
  return parsed;
}

ParsedProbeOutput parseOutput(Vendor vendor, std::string_view output) {
  switch (vendor) {
    case Vendor::gpt: return parseCodexOutput(output);
    case Vendor::claude: return parseClaudeOutput(output);
    case Vendor::antigravity: return parseAgyOutput(output);
  }
  return {};
}

ExtractedAnswer extractAnswer(std::string_view reply) {
  const std::string text = trimWhitespace(reply);
  if (text.empty()) return {};
  // Unicode digits and spaces match as they would for a person; only ASCII digits parse.
  static const RE2 strict(R"((?i)ANSWER[\s\p{Z}]*=[\s\p{Z}]*(-?\p{Nd}+))");
  static const RE2 loose(R"((-?\p{Nd}+))");
  if (const auto digits = lastMatch(strict, text)) {
    if (const auto value = decimal(*digits)) {
      const bool oneShortLine = nonEmptyLines(text).size() == 1 && graphemeCount(text) < 33;
      return {value, oneShortLine};
    }
  }
  if (const auto digits = lastMatch(loose, text)) {
    if (const auto value = decimal(*digits)) return {value, false};
  }
  return {};
}

}  // namespace meterly::LiveIQProbe
