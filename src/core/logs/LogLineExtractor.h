#pragma once

// Reading the lines of session logs that can matter: Claude Code and Codex lines parsed with
// simdjson into the fields the logs need. Not a public header: it exposes simdjson, which only
// the scanner uses.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <simdjson.h>

#include "core/logs/LocalUsageSummary.h"
#include "core/logs/LogSegment.h"
#include "core/logs/LogValues.h"
#include "core/logs/NameTable.h"

namespace meterly::SessionLogParser {

// What the accepted Claude Code lines of a piece give: finished records whose texts are ids of
// the piece's own name table (project 0 when the line has no "cwd" component).
struct ClaudeLines {
  Segment segment;
  NameTable names;
};

// What one Codex line of interest carries, before the session's running state is applied.
// Texts are ids of the piece's name table.
struct CodexLine {
  enum class Kind : std::uint8_t { sessionMeta, turnContext, counter };
  Kind kind = Kind::counter;
  bool hasInfo = false;
  bool hasTotals = false;
  bool hasLast = false;
  std::uint32_t project = 0;  // last path component of "cwd"
  std::uint32_t model = 0;    // trimmed, 0 when blank
  std::uint32_t effort = 0;   // trimmed, 0 when blank
  double date = 0;            // counters only (counters without a date are dropped)
  std::int64_t contextWindow = 0;  // above 0 when logged
  std::int64_t totalInput = 0;
  std::int64_t totalCached = 0;
  std::int64_t totalOutput = 0;
  std::int64_t lastInput = 0;
  std::int64_t lastCached = 0;
  std::int64_t lastOutput = 0;
  std::int64_t lastReasoning = 0;
};

// A logged rate-limit object with at least one usable window, kept as compact JSON text; its
// windows are built only for the record that ends up being the file's last one.
struct PendingLimits {
  double date = 0;
  std::string json;
};

struct CodexLines {
  std::vector<CodexLine> lines;
  NameTable names;
  std::optional<PendingLimits> limits;  // the last usable one among the lines
};

// The windows of pending limits (primary before secondary), as the scanner reports them.
std::optional<LimitSnapshot> materialize(const std::optional<PendingLimits>& pending);

// The bytes simdjson may read past the end of a line. A line is handed to the extractor in a
// buffer that holds at least this many readable bytes after it.
inline constexpr std::size_t kLinePadding = simdjson::SIMDJSON_PADDING;

// Whether a line handed over without that room stops the program instead of being refused:
// in the builds made to find faults (AddressSanitizer, or assertions on).
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
inline constexpr bool kStopOnUnpaddedLine = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kStopOnUnpaddedLine = true;
#else
inline constexpr bool kStopOnUnpaddedLine = false;
#endif
#else
inline constexpr bool kStopOnUnpaddedLine = false;
#endif

// Parses lines with simdjson (the kernel for the running CPU is chosen at run time; the whole
// line is validated) and reads only the fields the logs need. One extractor per thread, kept
// between scans so its buffers are reused.
class Extractor {
 public:
  // Lines longer than this go to a second parser that the owner releases after each scan, so
  // the parser kept between scans (its buffers are several times the longest line) stays small.
  static constexpr std::size_t kLongLine = 256u << 10;

  Extractor();

  // True when the line was accepted and appended. `capacity` is the number of readable bytes
  // from `line` on, at least `length + kLinePadding`: a line without that room is refused
  // unread and counted (LogScan::unpaddedLinesRefused), or stops the program where
  // kStopOnUnpaddedLine.
  bool claude(const char* line, std::size_t length, std::size_t capacity, ClaudeLines& out);
  bool codex(const char* line, std::size_t length, std::size_t capacity, CodexLines& out);

  void releaseLongParser() { longParser_.reset(); }

 private:
  simdjson::dom::parser* parserFor(std::size_t length);
  simdjson::dom::parser parser_;
  std::unique_ptr<simdjson::dom::parser> longParser_;
  std::string scratch_;
};

}  // namespace meterly::SessionLogParser
