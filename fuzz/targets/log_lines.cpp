// One line of a session log, as the scanner reads it: followed by the reader's padding, Claude
// Code and Codex alike; and the rate limits a Codex line leaves for later.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "core/logs/LogLineExtractor.h"
#include "core/logs/LogLineStats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  using namespace meterly::SessionLogParser;
  static Extractor extractor;
  const std::string_view line = fuzz::text(data, size);

  // The same bytes followed by the padding, in a buffer of their own so a read past it is seen.
  const std::size_t padded = size + kLinePadding;
  const std::unique_ptr<char[]> buffer(new char[padded]);
  if (size > 0) std::memcpy(buffer.get(), data, size);
  std::memset(buffer.get() + size, ' ', kLinePadding);

  if (size == 0) return 0;  // the scanner never hands over an empty line
  ClaudeLines claude;
  extractor.claude(buffer.get(), size, padded, claude);
  CodexLines codex;
  extractor.codex(buffer.get(), size, padded, codex);
  FUZZ_CHECK(claude.segment.records.size() <= 1);
  FUZZ_CHECK(codex.lines.size() <= 1);
  FUZZ_CHECK(LogScan::unpaddedLinesRefused() == 0);
  // Limits are kept only when they have a usable window, so they always give one.
  if (codex.limits) FUZZ_CHECK(materialize(codex.limits).has_value());

  materialize(PendingLimits{fuzz::now.seconds, std::string(line)});
  extractor.releaseLongParser();
  return 0;
}
