#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ShownText.h"
#include "core/model/ProviderKind.h"

namespace meterly {

// One command-line assistant's reply, reduced to the text and what the grading looks at.
struct ParsedProbeOutput {
  std::string responseText;  // the final reply; the whole trimmed output when none is found
  std::optional<ShownText> reportedModel;
  std::optional<std::int64_t> thinkingTokens;
  std::optional<std::int64_t> outputTokens;
  std::optional<std::int64_t> durationMs;  // the tool's own measure of the request

  bool operator==(const ParsedProbeOutput&) const = default;
};

// The integer found in a reply, and whether it came in the asked-for form: an ANSWER= match in a
// reply of one line shorter than 33 characters.
struct ExtractedAnswer {
  std::optional<std::int64_t> answer;
  bool strictFormat = false;

  bool operator==(const ExtractedAnswer&) const = default;
};

// Readers of the three tools' standard output. They take any text and never fail: output that is
// not in the expected form becomes the reply text itself. A token count given as null counts as
// not reported; another value that is not a number counts as 0.
namespace LiveIQProbe {

// Codex CLI: one JSON event per line; the last agent message (or a top-level text with
// "ANSWER") is the reply.
ParsedProbeOutput parseCodexOutput(std::string_view output);
// Claude Code: one JSON document with "result".
ParsedProbeOutput parseClaudeOutput(std::string_view output);
// The Antigravity tool: one JSON document with "response".
ParsedProbeOutput parseAgyOutput(std::string_view output);

// The reader of the vendor's tool.
ParsedProbeOutput parseOutput(Vendor vendor, std::string_view output);

// The last ANSWER=<integer> of the reply, else its last integer.
ExtractedAnswer extractAnswer(std::string_view reply);

}  // namespace LiveIQProbe
}  // namespace meterly
