#include "base/ShownText.h"

#include <cstdint>
#include <ostream>

#include "base/Graphemes.h"
#include "base/OutsideText.h"
#include "base/ShownTextForms.h"
#include "base/Utf8.h"

namespace meterly {

namespace {

constexpr std::string_view kEllipsis = "…";

// Whether valid UTF-8 text has at most `most` code points.
bool codePointsWithin(std::string_view valid, std::size_t most) {
  std::size_t count = 0;
  for (const char ch : valid) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80 && ++count > most) return false;
  }
  return true;
}

}  // namespace

ShownText ShownText::clean(std::string_view outside) {
  std::string text = cleanOutsideText(outside);
  // A code point takes at least one byte: a text this short needs no counting.
  if (text.size() <= maxCharacters || codePointsWithin(text, maxCharacters)) {
    return ShownText(std::move(text));
  }
  text.resize(graphemeCut(text, SIZE_MAX, maxCharacters - 1));  // room for the ellipsis
  text += kEllipsis;
  return ShownText(std::move(text));
}

ShownText numbered(const ShownText& text, std::size_t ordinal) {
  const std::string suffix = " (" + std::to_string(ordinal) + ")";  // ASCII: a byte a character
  constexpr std::size_t most = ShownText::maxCharacters;
  std::string joined = text.str();
  if (suffix.size() < most && !codePointsWithin(joined, most - suffix.size())) {
    joined.resize(graphemeCut(joined, SIZE_MAX, most - suffix.size() - 1));  // room for the ellipsis
    joined += kEllipsis;
  }
  // Shown text with our own digits after it, within the bound: cleaning leaves it as it is.
  return ShownText::clean(joined + suffix);
}

std::string inSentence(const ShownText& text) {
  return "\u2068" + text.str() + "\u2069";
}

std::ostream& operator<<(std::ostream& out, const ShownText& text) {
  return out << text.str();
}

std::string operator+(std::string_view a, const ShownText& b) {
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a);
  joined.append(b.str());
  return joined;
}

std::string operator+(const ShownText& a, std::string_view b) {
  std::string joined = a.str();
  joined.append(b);
  return joined;
}

std::string operator+(const ShownText& a, const ShownText& b) {
  return a.str() + b.str();
}

}  // namespace meterly
