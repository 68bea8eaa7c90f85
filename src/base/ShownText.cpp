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
// The isolates our forms place around an outside name (U+2068, U+2069).
constexpr std::string_view kIsolateStart = "\u2068";
constexpr std::string_view kIsolateEnd = "\u2069";

// Whether valid UTF-8 text has at most `most` code points.
bool codePointsWithin(std::string_view valid, std::size_t most) {
  std::size_t count = 0;
  for (const char ch : valid) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80 && ++count > most) return false;
  }
  return true;
}

std::size_t codePoints(std::string_view valid) {
  std::size_t count = 0;
  for (const char ch : valid) count += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return count;
}

std::string dropIsolates(std::string text) {
  for (const std::string_view mark : {kIsolateStart, kIsolateEnd}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.erase(at, mark.size());
    }
  }
  return text;
}

// Shown text (with our isolates, if any) made to hold at most `most` code points. What gives way
// is the isolated outside name, cut where a character ends and ended with "…" inside its isolate;
// without one, or when our own words alone are too long, the end of the text, cut the same way
// (without isolates, so that none is left open).
std::string fitted(std::string text, std::size_t most) {
  if (codePointsWithin(text, most)) return text;
  const std::size_t excess = codePoints(text) - most;
  const std::size_t open = text.find(kIsolateStart);
  const std::size_t close = open == std::string::npos ? open : text.find(kIsolateEnd, open);
  if (close != std::string::npos) {
    const std::size_t start = open + kIsolateStart.size();
    const std::string_view name = std::string_view(text).substr(start, close - start);
    const std::size_t length = codePoints(name);
    if (length > excess) {
      const std::size_t kept = graphemeCut(name, SIZE_MAX, length - excess - 1);  // and "…"
      return text.substr(0, start + kept) + std::string(kEllipsis) + text.substr(close);
    }
  }
  text = dropIsolates(std::move(text));
  if (most == 0) return {};
  text.resize(graphemeCut(text, SIZE_MAX, most - 1));  // room for the ellipsis
  return text + std::string(kEllipsis);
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
  if (suffix.size() >= most) return ShownText::clean(text.str() + suffix);
  // Shown text with our own digits after it, within the bound; its isolates are ours and stay.
  return ShownText(fitted(text.str(), most - suffix.size()) + suffix);
}

ShownText namedTitle(const ShownText& name, const ShownText& label) {
  constexpr std::size_t most = ShownText::maxCharacters;
  // A name that is one of our titles already is not isolated twice.
  const std::string plainName = dropIsolates(name.str());
  std::string title =
      std::string(kIsolateStart) + plainName + std::string(kIsolateEnd) + " · " + label.str();
  // Room for at least the ellipsis of a name: else the label alone.
  if (codePoints(title) - codePoints(plainName) + 1 > most) return label;
  return ShownText(fitted(std::move(title), most));
}

std::string withoutIsolates(const ShownText& text) {
  return dropIsolates(text.str());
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
