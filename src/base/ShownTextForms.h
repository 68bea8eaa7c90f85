#pragma once

#include <cstddef>
#include <string>

#include "base/ShownText.h"

// The forms our own code gives a shown text: numbered apart from others, an outside name inside one
// of our titles, and placed into one of our sentences.
namespace meterly {

// The text followed by " (ordinal)", the text cut (and ended with "…") where the whole would be
// longer than ShownText::maxCharacters: the number is never cut away. A text that holds an
// isolated outside name (namedTitle) is cut inside the name, so our own words after it stay.
ShownText numbered(const ShownText& text, std::size_t ordinal);

// One of our titles that starts with an outside name: "NAME · LABEL" (a model's name before our
// "5 小时窗口"). The name is isolated (U+2068 FIRST STRONG ISOLATE ... U+2069 POP DIRECTIONAL
// ISOLATE), so that a name in a right-to-left script reads as one unit before our label instead of
// pulling " · 5" into its own direction. Where the whole would be longer than
// ShownText::maxCharacters the name gives way: cut (and ended with "…", its own ellipsis left
// out) inside the isolate, the label kept whole. A label too long to leave the name any room is
// the title alone.
ShownText namedTitle(const ShownText& name, const ShownText& label);

// The text without the isolates our forms place: as the command line prints it. A terminal lays
// out a line as it likes (most draw the isolates as nothing, some as a box, none reorder by them),
// and a script reading the output matches the words; cleaning has dropped every other
// bidirectional control, so no line printed holds one.
std::string withoutIsolates(const ShownText& text);

// A shown text as it is placed into one of our own sentences: set apart as a unit with a
// direction of its own (U+2068 FIRST STRONG ISOLATE ... U+2069 POP DIRECTIONAL ISOLATE), so that a
// title in a right-to-left script neither turns the sentence around it nor pulls its figures
// along. Cleaning drops these controls from outside text, so only this adds them.
std::string inSentence(const ShownText& text);

}  // namespace meterly
