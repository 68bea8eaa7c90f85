#include "base/Graphemes.h"

#include <algorithm>
#include <memory>

#include "base/IcuLibrary.h"
#include "base/Utf8.h"

namespace meterly {

namespace {

struct BreaksCloser {
  const IcuLibrary* icu;
  void operator()(UBreakIterator* breaks) const { icu->ubrk_close(breaks); }
};
using Breaks = std::unique_ptr<UBreakIterator, BreaksCloser>;

// The character boundaries of the text, which must outlive them; null without break rules.
Breaks characterBreaks(const IcuLibrary& icu, const std::u16string& unicode) {
  UErrorCode status = U_ZERO_ERROR;
  Breaks breaks(icu.ubrk_open(UBRK_CHARACTER, "", unicode.data(),
                              static_cast<int32_t>(unicode.size()), &status),
                BreaksCloser{&icu});
  if (U_FAILURE(status)) breaks.reset();
  return breaks;
}

// A walk over well-formed UTF-8 text that knows where it is in bytes, in UTF-16 units and in
// code points.
struct Cursor {
  std::string_view text;
  std::size_t byte = 0;
  std::size_t unit = 0;
  std::size_t codePoints = 0;

  bool atEnd() const { return byte >= text.size(); }
  void step() {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(text, byte, c);
    byte += length == 0 ? 1 : length;
    unit += c >= 0x10000 ? 2 : 1;
    ++codePoints;
  }
};

// The byte length of the first `count` code points.
std::size_t codePointsEnd(std::string_view valid, std::size_t count) {
  Cursor cursor{valid};
  while (cursor.codePoints < count && !cursor.atEnd()) cursor.step();
  return cursor.byte;
}

// Code points read past a cut, enough for the break rules to place the boundary at the cut
// (they look at the code point after it; the rest is a margin).
constexpr std::size_t kLookahead = 8;

}  // namespace

std::size_t graphemeCut(std::string_view valid, std::size_t characters, std::size_t codePoints) {
  const std::size_t most = std::min(characters, codePoints);
  const IcuLibrary* icu = icuLibrary();
  if (icu == nullptr || most == 0) return codePointsEnd(valid, most);
  // Only the part that can matter is handed to the break rules.
  const std::size_t read =
      codePoints >= SIZE_MAX - kLookahead ? valid.size()
                                          : codePointsEnd(valid, codePoints + kLookahead);
  const std::u16string unicode = icu->utf16(valid.substr(0, read));
  const auto breaks = characterBreaks(*icu, unicode);
  if (!breaks) return codePointsEnd(valid, most);
  Cursor cursor{valid};
  std::size_t cut = 0;
  icu->ubrk_first(breaks.get());
  for (std::size_t taken = 0; taken < characters;) {
    const int32_t next = icu->ubrk_next(breaks.get());
    if (next == UBRK_DONE) break;
    while (cursor.unit < static_cast<std::size_t>(next) && !cursor.atEnd()) cursor.step();
    if (cursor.codePoints > codePoints) break;
    cut = cursor.byte;
    ++taken;
  }
  // A first character longer than the bound is cut inside.
  if (cut == 0 && !valid.empty()) return codePointsEnd(valid, most);
  return cut;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
  std::string valid = repairUtf8(text);
  valid.resize(graphemeCut(valid, count));
  return valid;
}

std::size_t graphemeCount(std::string_view text) {
  const IcuLibrary* icu = icuLibrary();
  if (icu == nullptr) {
    const std::string valid = repairUtf8(text);
    return static_cast<std::size_t>(std::count_if(valid.begin(), valid.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  }
  const std::u16string unicode = icu->utf16(text);
  auto breaks = characterBreaks(*icu, unicode);
  if (!breaks) {
    return static_cast<std::size_t>(
        icu->u_countChar32(unicode.data(), static_cast<int32_t>(unicode.size())));
  }
  std::size_t count = 0;
  icu->ubrk_first(breaks.get());
  while (icu->ubrk_next(breaks.get()) != UBRK_DONE) ++count;
  return count;
}

}  // namespace meterly
