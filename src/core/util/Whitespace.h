#pragma once

#include <string>
#include <string_view>

namespace meterly {

// The text without leading and trailing white space and line breaks, Unicode ones included
// (no-break space, ideographic space, line and paragraph separators, ...).
std::string trimWhitespace(std::string_view text);

// Whether the text is empty or white space only.
bool isBlank(std::string_view text);

}  // namespace meterly
