#include "base/AsRead.h"

#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <iterator>

#include "base/IcuLibrary.h"
#include "base/OutsideText.h"

namespace meterly {
namespace {

// ICU and its NFKC normalizer, looked up once; either may be null.
struct Tables {
  const IcuLibrary* icu = nullptr;
  const UNormalizer2* nfkc = nullptr;
};

const Tables& tables() {
  static const Tables t = [] {
    Tables made;
    made.icu = icuLibrary();
    if (made.icu != nullptr) {
      UErrorCode status = U_ZERO_ERROR;
      made.nfkc = made.icu->unorm2_getNFKCInstance(&status);
      if (U_FAILURE(status)) made.nfkc = nullptr;
    }
    return made;
  }();
  return t;
}

// Unicode 15's Default_Ignorable_Code_Point, for when ICU cannot be loaded.
bool isDefaultIgnorableWithoutIcu(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F}, {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x206F},   {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  };
  const auto* after = std::upper_bound(std::begin(kRanges), std::end(kRanges), c,
                                       [](char32_t v, const Range& r) { return v < r.first; });
  return after != std::begin(kRanges) && c <= std::prev(after)->last;
}

bool drawsNothing(char32_t c, const Tables& t) {
  if (cleaningOf(c) == Cleaning::dropped) return true;
  if (t.icu == nullptr) return isDefaultIgnorableWithoutIcu(c);
  return t.icu->u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// The NFKC form of the code point alone, appended to `out` without what draws nothing; false
// when ICU could not give it.
bool appendCompatibilityForm(char32_t c, const Tables& t, std::u32string& out) {
  // Enough for the longest form of one code point (U+FDFA: 18 units).
  constexpr int32_t kRoom = 32;
  UChar form[kRoom];
  UErrorCode status = U_ZERO_ERROR;
  // Most code points have no decomposition mapping, and then are their own form.
  if (t.icu->unorm2_getDecomposition(t.nfkc, static_cast<UChar32>(c), form, kRoom, &status) < 0 &&
      U_SUCCESS(status)) {
    out += c;
    return true;
  }
  UChar alone[2];
  int32_t units = 0;
  U16_APPEND_UNSAFE(alone, units, static_cast<UChar32>(c));
  status = U_ZERO_ERROR;
  const int32_t length = t.icu->unorm2_normalize(t.nfkc, alone, units, form, kRoom, &status);
  if (U_FAILURE(status) || length > kRoom) return false;
  for (int32_t i = 0; i < length;) {
    UChar32 d = 0;
    U16_NEXT(form, i, length, d);
    if (!drawsNothing(static_cast<char32_t>(d), t)) out += static_cast<char32_t>(d);
  }
  return true;
}

}  // namespace

void appendReadUtf8(char32_t c, std::string& out) {
  if (c >= kStrayByteBase) {
    out += static_cast<char>(c - kStrayByteBase);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendAsRead(char32_t c, std::u32string& out) {
  if (c >= 0x20 && c < 0x7F) {
    out += c;
    return;
  }
  if (cleaningOf(c) == Cleaning::dropped) return;
  if (c < 0x80) {  // a line break or a tab: shown as a space, kept
    out += c;
    return;
  }
  if (c >= 0xFF01 && c <= 0xFF5E) {  // full-width ASCII, whose form is known
    out += c - 0xFEE0;
    return;
  }
  const Tables& t = tables();
  if (drawsNothing(c, t)) return;
  if (t.nfkc != nullptr && appendCompatibilityForm(c, t, out)) return;
  // Without ICU's tables: the ideographic space folds, the rest stays.
  out += c == 0x3000 ? U' ' : c;
}

bool readsAsWritten(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b >= 0x20 && b < 0x7F;
  });
}

std::string asRead(std::string_view text) {
  if (readsAsWritten(text)) return std::string(text);
  std::string read;
  read.reserve(text.size());
  forEachAsRead(text, [&](char32_t c, std::size_t, std::size_t) { appendReadUtf8(c, read); });
  return read;
}

}  // namespace meterly
