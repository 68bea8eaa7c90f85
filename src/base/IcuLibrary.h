#pragma once

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <string>
#include <string_view>

// ICU's common library, loaded on first use: the command line needs it only to cut, compare or
// read outside text (an error answer's excerpt, a model's name, an AS number, an error text
// beyond ASCII whose secrets are masked), so a run that does none of it never loads it nor maps
// its 30 MB of data.

namespace meterly {

// clang-format off
#define METERLY_ICU_FUNCTIONS(X)                                                               \
  X(u_strFromUTF8WithSub) X(u_strToUTF8WithSub) X(u_strFoldCase) X(u_strFindFirst)             \
  X(u_countChar32) X(u_charType) X(ubrk_open) X(ubrk_first) X(ubrk_next) X(ubrk_close)     \
  X(uidna_openUTS46) X(uidna_close) X(uidna_nameToASCII_UTF8) X(u_hasBinaryProperty)     \
  X(unorm2_getNFKCInstance) X(unorm2_getDecomposition) X(unorm2_normalize)
// clang-format on

struct IcuLibrary {
#define METERLY_DECLARE(name) decltype(&::name) name = nullptr;
  METERLY_ICU_FUNCTIONS(METERLY_DECLARE)
#undef METERLY_DECLARE

  // The text as UTF-16, each ill-formed UTF-8 sequence one U+FFFD; text beyond 2 GiB is left
  // out.
  std::u16string utf16(std::string_view text) const;
  // The UTF-16 text as UTF-8.
  std::string utf8(std::u16string_view text) const;
  // Full case folding.
  std::u16string folded(std::u16string_view text) const;
};

// The library's functions; null when it cannot be loaded (the callers then fall back to plain
// code points and ASCII).
const IcuLibrary* icuLibrary();

}  // namespace meterly
