/*
 * Counts and cuts text by user-perceived character. When ICU is loaded, the text is turned into
 * UTF-16 once and ICU's character break iterator walks it. Without ICU the text's UTF-8 is
 * repaired and code points are counted. If the iterator cannot be opened, the UTF-16 code points
 * are counted instead.
 */
#include "core/util/Graphemes.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "base/Utf8.h"
#include "core/util/IcuLibrary.h"

namespace meterly {

namespace {

// Holds the library so that the `unique_ptr` can close the iterator through the same function
// table.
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
  // On failure the handle is dropped, so callers take their code-point fallback.
  if (U_FAILURE(status)) breaks.reset();
  return breaks;
}

// Without ICU: code points of the repaired text.
std::size_t codePointsEnd(const std::string& valid, std::size_t count) {
  std::size_t end = 0;
  // Each step moves `end` on by what `decodeUtf8` returns, until `count` steps are done or the
  // text ends.
  for (char32_t c = 0; count > 0 && end < valid.size(); --count) end += decodeUtf8(valid, end, c);
  return end;
}

}  // namespace

std::string graphemePrefix(std::string_view text, std::size_t count) {
  const IcuLibrary* icu = icuLibrary();
  if (icu == nullptr) {
    std::string valid = repairUtf8(text);
    valid.resize(codePointsEnd(valid, count));
    return valid;
  }
  const std::u16string unicode = icu->utf16(text);
  int32_t end = static_cast<int32_t>(unicode.size());
  if (auto breaks = characterBreaks(*icu, unicode)) {
    int32_t position = icu->ubrk_first(breaks.get());
    // Each `ubrk_next` passes one cluster. Reaching `UBRK_DONE` early leaves `position` at the
    // last boundary, so shorter text is kept whole.
    for (std::size_t taken = 0; taken < count; ++taken) {
      const int32_t next = icu->ubrk_next(breaks.get());
      if (next == UBRK_DONE) break;
      position = next;
    }
    end = std::min(end, position);
  } else {
    // No break rules available: fall back to code points.
    int32_t position = 0;
    // `U16_FWD_N` steps by code point without splitting a surrogate pair. The count is capped to
    // fit its int32 index.
    U16_FWD_N(unicode.data(), position, end, std::min<std::size_t>(count, INT32_MAX));
    end = position;
  }
  return icu->utf8(std::u16string_view(unicode).substr(0, static_cast<std::size_t>(end)));
}

std::size_t graphemeCount(std::string_view text) {
  const IcuLibrary* icu = icuLibrary();
  if (icu == nullptr) {
    const std::string valid = repairUtf8(text);
    return static_cast<std::size_t>(std::count_if(valid.begin(), valid.end(), [](char c) {
      // Counts the bytes that are not continuation bytes, which is one per code point of the
      // repaired text.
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
