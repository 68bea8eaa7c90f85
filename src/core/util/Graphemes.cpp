#include "core/util/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace meterly {

namespace {

icu::UnicodeString toUnicode(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) text = text.substr(0, INT32_MAX);
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::unique_ptr<icu::BreakIterator> characterBreaks(const icu::UnicodeString& unicode) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !breaks) return nullptr;
  breaks->setText(unicode);
  return breaks;
}

}  // namespace

std::string graphemePrefix(std::string_view text, std::size_t count) {
  const icu::UnicodeString unicode = toUnicode(text);
  int32_t end = unicode.length();
  if (auto breaks = characterBreaks(unicode)) {
    int32_t position = breaks->first();
    for (std::size_t taken = 0; taken < count; ++taken) {
      const int32_t next = breaks->next();
      if (next == icu::BreakIterator::DONE) break;
      position = next;
    }
    end = std::min(end, position);
  } else {
    // No break rules available: fall back to code points.
    end = unicode.moveIndex32(0, static_cast<int32_t>(std::min<std::size_t>(count, INT32_MAX)));
  }
  std::string out;
  unicode.tempSubStringBetween(0, end).toUTF8String(out);
  return out;
}

std::size_t graphemeCount(std::string_view text) {
  const icu::UnicodeString unicode = toUnicode(text);
  auto breaks = characterBreaks(unicode);
  if (!breaks) return static_cast<std::size_t>(unicode.countChar32());
  std::size_t count = 0;
  breaks->first();
  while (breaks->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

}  // namespace meterly
