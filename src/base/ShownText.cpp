#include "base/ShownText.h"

#include <ostream>
#include <vector>

#include "base/OutsideText.h"
#include "base/ShownTextForms.h"
#include "base/Utf8.h"

namespace meterly {

namespace {

constexpr std::string_view kEllipsis = "…";

// Whether the code point belongs to the character before it: combining marks, joiners,
// variation selectors, emoji modifiers and tags. Cutting before one would split a character.
bool extendsPrevious(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) ||
         (c >= 0x0591 && c <= 0x05BD) || (c >= 0x0610 && c <= 0x061A) ||
         (c >= 0x064B && c <= 0x065F) || (c >= 0x0E31 && c <= 0x0E3A) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || c == 0x200C ||
         c == 0x200D || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0x3099 && c <= 0x309A) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

bool isRegionalIndicator(char32_t c) {
  return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// How far a character boundary is looked for before a cut falls back to a code point boundary
// (a run of marks longer than this is cut inside).
constexpr std::size_t kMostBackedOff = 32;

// The code points of valid UTF-8 text, each with its byte offset.
struct CodePoint {
  std::size_t offset;
  char32_t value;
};

// Whether valid UTF-8 text has at most `most` code points.
bool codePointsWithin(std::string_view valid, std::size_t most) {
  std::size_t count = 0;
  for (const char ch : valid) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80 && ++count > most) return false;
  }
  return true;
}

// The byte length of the start of `valid` (which has more than `keep` code points) that has at
// most `keep` of them and ends on a character boundary.
std::size_t cutOffset(const std::string& valid, std::size_t keep) {
  std::vector<CodePoint> points;
  points.reserve(keep + 1);
  for (std::size_t i = 0; i < valid.size() && points.size() <= keep;) {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(valid, i, c);
    points.push_back({i, c});
    i += length == 0 ? 1 : length;
  }
  // points[keep] is the first code point left out; move the cut back while it splits one.
  const auto splits = [&](std::size_t cut) {
    const char32_t after = points[cut].value;
    const char32_t before = points[cut - 1].value;
    if (extendsPrevious(after) || before == 0x200D) return true;
    if (isRegionalIndicator(after) && isRegionalIndicator(before)) {
      std::size_t run = 0;
      for (std::size_t i = cut; i > 0 && isRegionalIndicator(points[i - 1].value); --i) ++run;
      return run % 2 == 1;  // the cut would fall inside a flag
    }
    return false;
  };
  std::size_t cut = keep;
  while (cut > 0 && keep - cut < kMostBackedOff && splits(cut)) --cut;
  if (cut == 0 || splits(cut)) cut = keep;
  return points[cut].offset;
}

}  // namespace

ShownText ShownText::clean(std::string_view outside) {
  std::string text = cleanOutsideText(outside);
  // A code point takes at least one byte: a text this short needs no counting.
  if (text.size() <= maxCharacters || codePointsWithin(text, maxCharacters)) {
    return ShownText(std::move(text));
  }
  text.resize(cutOffset(text, maxCharacters - 1));  // room for the ellipsis
  text += kEllipsis;
  return ShownText(std::move(text));
}

ShownText numbered(const ShownText& text, std::size_t ordinal) {
  const std::string suffix = " (" + std::to_string(ordinal) + ")";  // ASCII: a byte a character
  constexpr std::size_t most = ShownText::maxCharacters;
  std::string joined = text.str();
  if (suffix.size() < most && !codePointsWithin(joined, most - suffix.size())) {
    joined.resize(cutOffset(joined, most - suffix.size() - 1));  // room for the ellipsis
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
