#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Utf8.h"

namespace meterly {

// Text that came from outside (an answer, a feed, a tool's output, a configuration value) made
// safe to show on one line: line breaks and tabs (CR, LF, NEL, line and paragraph separators,
// tab, VT, FF) become a space; other C0 controls, DEL, C1 controls (U+0080 to U+009F) and the
// bidirectional controls (U+200E, U+200F, U+061C, U+202A to U+202E, U+2066 to U+2069) are
// dropped; bytes that are not well-formed UTF-8 become U+FFFD. Nothing else changes, so ordinary
// text (CJK, emoji, joiners) passes as it is. Readers clean each shown value once, where it
// enters, so no output (terminal, report, clipboard, tooltip, notification) has to.
std::string cleanOutsideText(std::string_view text);

// The same for text that is shown on several lines (release notes): each line is cleaned as
// above and the lines are joined with "\n"; CR LF counts as one break.
std::string cleanOutsideLines(std::string_view text);

// Whether the code point is one of the bidirectional controls named above, which reorder the
// text around them.
constexpr bool isBidiControl(char32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// What cleaning does with a code point: the one rule both the cleaning and the check of our
// own literals (ShownText::Literal) read.
enum class Cleaning : std::uint8_t {
  kept,
  spaced,   // a line break or tab: a space ("\n" for a break where lines are kept)
  dropped,  // a control or a bidirectional control
};

constexpr Cleaning cleaningOf(char32_t c) {
  if (c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f' || c == 0x85 ||
      c == 0x2028 || c == 0x2029) {
    return Cleaning::spaced;
  }
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || isBidiControl(c)) return Cleaning::dropped;
  return Cleaning::kept;
}

// Whether cleaning leaves the text exactly as it is: well-formed UTF-8 with only kept code
// points. Usable when the code is compiled.
constexpr bool cleaningKeeps(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(text, i, c);
    if (length == 0 || cleaningOf(c) != Cleaning::kept) return false;
    i += length;
  }
  return true;
}

}  // namespace meterly
