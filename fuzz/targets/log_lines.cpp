// One line of a session log, as the scanner reads it: with room for simdjson's padding after
// it, and without (the general JSON parser then reads it); Claude Code and Codex alike; and the
// rate limits a Codex line leaves for later.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "core/logs/SessionLogParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  using namespace meterly::SessionLogParser;
  static Extractor extractor;
  const std::string_view line = fuzz::text(data, size);

  // The same bytes followed by the padding, in a buffer of their own so a read past it is seen.
  const std::size_t padded = size + simdjson::SIMDJSON_PADDING;
  const std::unique_ptr<char[]> buffer(new char[padded]);
  if (size > 0) std::memcpy(buffer.get(), data, size);
  std::memset(buffer.get() + size, ' ', simdjson::SIMDJSON_PADDING);

  if (size == 0) return 0;  // the scanner never hands over an empty line
  ClaudeLines claude;
  extractor.claude(buffer.get(), size, padded, claude);
  extractor.claude(line.data(), size, size, claude);
  CodexLines codex;
  extractor.codex(buffer.get(), size, padded, codex);
  extractor.codex(line.data(), size, size, codex);
  FUZZ_CHECK(claude.segment.records.size() <= 2);
  FUZZ_CHECK(codex.lines.size() <= 2);
  materialize(codex.limits);

  if (const auto object = fuzz::json(line)) {
    Extractor::claudeObject(*object, claude);
    Extractor::codexObject(*object, codex);
  }
  materialize(PendingLimits{fuzz::now.seconds, std::string(line)});
  extractor.releaseLongParser();
  return 0;
}
