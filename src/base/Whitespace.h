#pragma once

#include <string>
#include <string_view>

namespace meterly {

// Whether the code point is white space or a line break in Unicode's sense (tab to carriage
// return, space, NEL, no-break space, the typographic spaces, line and paragraph separators,
// ideographic space, ...).
bool isWhitespace(char32_t c);

// The text without leading and trailing white space and line breaks, Unicode ones included
// (no-break space, ideographic space, line and paragraph separators, ...). Bytes that are not
// well-formed UTF-8 are never taken for white space.
std::string trimWhitespace(std::string_view text);
// The same, as a view into `text`.
std::string_view trimWhitespaceView(std::string_view text);

// Whether the text is empty or white space only.
bool isBlank(std::string_view text);

}  // namespace meterly
