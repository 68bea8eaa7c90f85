#pragma once

#include <string>
#include <string_view>

namespace meterly {

// Case mapping of the ASCII letters only, whatever the C locale says: every other byte (UTF-8
// sequences included) stays as it is.
char asciiLower(char c);
char asciiUpper(char c);
std::string asciiLowercased(std::string_view text);
std::string asciiUppercased(std::string_view text);

// Each word (delimited by Unicode white space) with its first letter upper-cased and the rest
// lower-cased; only ASCII letters change.
std::string capitalizedWords(std::string_view text);

// Whether the text holds an ASCII control character (below 0x20, or DEL), which no header value
// may carry.
bool hasControlCharacter(std::string_view text);

}  // namespace meterly
