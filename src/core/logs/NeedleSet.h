#pragma once

// Finding the lines of a log that can matter: a vectorised search for a few needles at once,
// run before any line reaches the JSON parser. Not a public header.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace meterly::SessionLogParser {

// The needles that let a line reach the JSON parser.
inline constexpr std::string_view kClaudeNeedles[] = {"\"usage\""};
inline constexpr std::string_view kCodexNeedles[] = {"token_count", "turn_context", "session_meta"};

// A plain byte search for any of up to four needles at once, vectorised for the running CPU.
class NeedleSet {
 public:
  NeedleSet(const std::string_view* needles, std::size_t count);
  // The first position in [from, end) where one of the needles starts, or end.
  const char* find(const char* from, const char* end) const;

 private:
  friend struct NeedleSearch;
  static constexpr std::size_t kMax = 4;
  std::string_view needles_[kMax];
  std::size_t count_ = 0;
  // Per needle, two positions whose bytes are compared first.
  std::size_t first_[kMax] = {};
  std::size_t second_[kMax] = {};
  std::size_t longest_ = 0;
};

const NeedleSet& claudeNeedles();
const NeedleSet& codexNeedles();
// A Claude Code line can have the "type" "assistant" only if it holds that word in quotes, or a
// \u escape that could spell it; other lines are never parsed.
const NeedleSet& assistantMarks();

// Finds the lines of [begin, end) that hold any of the needles and calls action(lineBegin,
// lineEnd) for each (the line feed excluded; empty lines never match). `end` must be the end
// of the data or the position of a line feed.
template <typename Action>
void forEachNeedleLine(const char* begin, const char* end, const NeedleSet& needles,
                       Action&& action) {
  const char* lineStart = begin;  // no line of interest starts before this
  while (lineStart < end) {
    const char* hit = needles.find(lineStart, end);
    if (hit >= end) return;
    const void* prev = memrchr(lineStart, '\n', static_cast<std::size_t>(hit - lineStart));
    const char* b = prev ? static_cast<const char*>(prev) + 1 : lineStart;
    const void* lf = std::memchr(hit, '\n', static_cast<std::size_t>(end - hit));
    const char* e = lf ? static_cast<const char*>(lf) : end;
    action(b, e);
    if (e == end) return;
    lineStart = e + 1;
  }
}


}  // namespace meterly::SessionLogParser
