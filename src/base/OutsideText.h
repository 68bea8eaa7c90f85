#pragma once

#include <string>
#include <string_view>

namespace meterly {

// Text that came from outside (an answer, a feed, a tool's output, a configuration value) made
// safe to show on one line: line breaks and tabs (CR, LF, NEL, line and paragraph separators,
// tab, VT, FF) become a space; other C0 controls, DEL, C1 controls (U+0080 to U+009F) and the
// bidirectional controls (U+200E, U+200F, U+061C, U+202A to U+202E, U+2066 to U+2069) are
// dropped; bytes that are not well-formed UTF-8 become U+FFFD. Nothing else changes, so ordinary
// text (CJK, emoji, joiners) passes as it is. Readers clean each shown value once, where it
// enters, so no output (terminal, report, clipboard, tooltip, notification) has to.
std::string cleanOutsideText(std::string_view text);

// Whether the code point is one of the bidirectional controls named above, which reorder the
// text around them.
bool isBidiControl(char32_t c);

// The same for text that is shown on several lines (release notes): each line is cleaned as
// above and the lines are joined with "\n"; CR LF counts as one break.
std::string cleanOutsideLines(std::string_view text);

}  // namespace meterly
