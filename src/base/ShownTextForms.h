#pragma once

#include <cstddef>
#include <string>

#include "base/ShownText.h"

// The forms our own code gives a shown text: numbered apart from others, and placed into one of
// our sentences.
namespace meterly {

// The text followed by " (ordinal)", the text cut (and ended with "…") where the whole would be
// longer than ShownText::maxCharacters: the number is never cut away.
ShownText numbered(const ShownText& text, std::size_t ordinal);

// A shown text as it is placed into one of our own sentences: set apart as a unit with a
// direction of its own (U+2068 FIRST STRONG ISOLATE ... U+2069 POP DIRECTIONAL ISOLATE), so that a
// title in a right-to-left script neither turns the sentence around it nor pulls its figures
// along. Cleaning drops these controls from outside text, so only this adds them.
std::string inSentence(const ShownText& text);

}  // namespace meterly
