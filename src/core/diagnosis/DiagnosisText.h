#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ShownText.h"
#include "core/diagnosis/ItemText.h"

namespace meterly::DiagnosisText {

// The lines of a text split at every line break (LF, CR, CR LF, VT, FF, NEL, LS, PS); empty lines
// are dropped.
std::vector<std::string_view> splitLines(std::string_view text);

// The text without white space at both ends; line breaks are kept.
std::string trimSpaces(std::string_view text);

std::string joined(const std::vector<std::string>& parts, std::string_view separator);
std::string joined(const std::vector<ShownText>& parts, std::string_view separator);

// A real number rounded to the nearest whole number, halves away from zero; NaN gives 0 and
// values beyond the 64-bit range the nearest limit.
std::int64_t rounded(double value);

// A share from 0 to 1 as whole percent: rounded(x × 100).
std::string percent(double share);

// A text made at run time (a figure, an amount, a masked address) as a piece of an item text:
// cleaned and bounded as any shown text is.
ItemText piece(std::string_view text);
// A whole number as a piece of an item text.
ItemText figure(std::int64_t value);

// The text as plain text for a terminal or a chat: control characters other than line feed and
// tab (escape sequences among them), the line and paragraph separators and the bidirectional
// controls are dropped, so outside text can neither steer a terminal nor start a line or reorder
// one. (Outside text is cleaned where it enters; this is the last guard of the report.)
std::string plainText(std::string_view text);

}  // namespace meterly::DiagnosisText
