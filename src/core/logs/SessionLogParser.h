#pragma once

// Line-level reading of session logs, shared by the scanner and its tests. Not a public header:
// it exposes simdjson, which only the scanner uses.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "core/logs/LocalUsageSummary.h"
#include "core/model/Date.h"
#include "core/model/ProviderSnapshot.h"
#include "core/util/LooseJson.h"

namespace meterly::SessionLogParser {

// A text kept in a piece's arena: offset and length; length kAbsent means no text.
struct TextRef {
  static constexpr std::uint32_t kAbsent = 0xffffffffu;
  std::uint32_t offset = 0;
  std::uint32_t length = kAbsent;
  bool present() const { return length != kAbsent; }
};

// What one accepted Claude Code line contributes: one event and one turn.
struct ClaudeLine {
  double date = 0;
  std::int64_t input = 0;
  std::int64_t output = 0;
  std::int64_t cacheRead = 0;
  std::int64_t cacheWrite = 0;
  TextRef key;
  TextRef model;    // trimmed, absent when blank
  TextRef project;  // last path component of "cwd"
  bool thinking = false;
};

// What one Codex line of interest carries, before the session's running state is applied.
struct CodexLine {
  enum class Kind : std::uint8_t { sessionMeta, turnContext, counter };
  Kind kind = Kind::counter;
  TextRef project;  // last path component of "cwd"
  TextRef model;    // trimmed, absent when blank
  TextRef effort;   // trimmed, absent when blank
  double date = 0;  // counters only (counters without a date are dropped)
  bool hasInfo = false;
  std::int64_t contextWindow = 0;  // above 0 when logged
  bool hasTotals = false;
  std::int64_t totalInput = 0;
  std::int64_t totalCached = 0;
  std::int64_t totalOutput = 0;
  bool hasLast = false;
  std::int64_t lastInput = 0;
  std::int64_t lastCached = 0;
  std::int64_t lastOutput = 0;
  std::int64_t lastReasoning = 0;
  std::int32_t windows = -1;  // index into the piece's window lists, -1 when none usable
};

// Texts of a piece in one buffer, so records stay small.
struct Arena {
  std::string bytes;
  TextRef add(std::string_view text);
  std::string_view view(TextRef ref) const {
    return ref.present() ? std::string_view(bytes).substr(ref.offset, ref.length)
                         : std::string_view();
  }
};

struct ClaudeLines {
  std::vector<ClaudeLine> lines;
  Arena arena;
};

struct CodexLines {
  std::vector<CodexLine> lines;
  std::vector<std::vector<QuotaWindow>> windows;
  Arena arena;
};

// The needles that let a line reach the JSON parser.
inline constexpr std::string_view kClaudeNeedles[] = {"\"usage\""};
inline constexpr std::string_view kCodexNeedles[] = {"token_count", "turn_context", "session_meta"};

// Finds the lines of [begin, end) that hold any of the needles, as a plain byte search, and
// calls action(lineBegin, lineEnd) for each (the line feed excluded; empty lines never match).
// `end` must be the end of the data or the position of a line feed.
template <typename Action>
void forEachNeedleLine(const char* begin, const char* end, const std::string_view* needles,
                       std::size_t needleCount, Action&& action);

// Parses lines with simdjson (the kernel for the running CPU is chosen at run time; the whole
// line is validated) and reads only the fields the logs need. One extractor per thread. The
// line must be followed by at least simdjson::SIMDJSON_PADDING readable bytes.
class Extractor {
 public:
  // Lines longer than this go through the general JSON parser, so the on-demand parser's
  // buffers (several times the longest line) stay small.
  static constexpr std::size_t kLongLine = 1u << 20;

  // True when the line was accepted and appended.
  bool claude(const char* line, std::size_t length, std::size_t capacity, ClaudeLines& out);
  bool codex(const char* line, std::size_t length, std::size_t capacity, CodexLines& out);

  // The same readings of a line object already parsed as a whole.
  static bool claudeObject(const Json& line, ClaudeLines& out);
  static bool codexObject(const Json& line, CodexLines& out);

 private:
  simdjson::dom::parser parser_;
  std::string scratch_;
};

// Trims Unicode white space and line breaks from both ends.
std::string_view trim(std::string_view text);
// Last path component (backslashes count as slashes); absent when there is none.
std::optional<std::string_view> lastPathComponent(std::string_view path);
// A text that is a whole finite number, as the loose JSON readers take it.
std::optional<double> textNumber(std::string_view text);
// A count from a loose number: fraction dropped, saturated to 64 bits; absent values are 0.
std::int64_t countOf(std::optional<double> value);
// Saturating arithmetic.
std::int64_t satAdd(std::int64_t a, std::int64_t b);
std::int64_t satSub(std::int64_t a, std::int64_t b);

// Byte search used by forEachNeedleLine: the first occurrence of needle in [from, end).
const char* find(const char* from, const char* end, std::string_view needle);

template <typename Action>
void forEachNeedleLine(const char* begin, const char* end, const std::string_view* needles,
                       std::size_t needleCount, Action&& action) {
  constexpr std::size_t kMaxNeedles = 4;
  const char* next[kMaxNeedles];
  for (std::size_t i = 0; i < needleCount && i < kMaxNeedles; ++i) {
    next[i] = find(begin, end, needles[i]);
  }
  const char* lineStart = begin;  // no line of interest starts before this
  while (true) {
    const char* hit = end;
    for (std::size_t i = 0; i < needleCount; ++i) {
      if (next[i] < lineStart) next[i] = find(lineStart, end, needles[i]);
      if (next[i] < hit) hit = next[i];
    }
    if (hit >= end) return;
    const void* prev = memrchr(lineStart, '\n', static_cast<std::size_t>(hit - lineStart));
    const char* b = prev ? static_cast<const char*>(prev) + 1 : lineStart;
    const void* lf = std::memchr(hit, '\n', static_cast<std::size_t>(end - hit));
    const char* e = lf ? static_cast<const char*>(lf) : end;
    action(b, e);
    lineStart = e == end ? end : e + 1;
    if (lineStart >= end) return;
  }
}

}  // namespace meterly::SessionLogParser
