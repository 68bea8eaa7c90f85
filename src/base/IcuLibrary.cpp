#include "base/IcuLibrary.h"

#include <unicode/uvernum.h>

#include <algorithm>
#include <climits>

#include "base/SharedLibrary.h"

namespace meterly {

namespace {

// ICU's functions carry its version in their names (ubrk_open_72): the header's own renaming
// gives the name to look up.
#define METERLY_NAME_OF(name) METERLY_TEXT_OF(name)
#define METERLY_TEXT_OF(name) #name

constexpr UChar32 kReplacement = 0xFFFD;

int32_t lengthOf(std::size_t size) {
  return static_cast<int32_t>(std::min<std::size_t>(size, INT32_MAX));
}

// Runs one of ICU's converters into a buffer of `estimate` units, once more with the size it
// asks for when that was too small; empty on failure.
template <typename Text, typename Convert>
Text converted(int32_t estimate, Convert convert) {
  Text out(static_cast<std::size_t>(estimate), typename Text::value_type{});
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = convert(out.data(), lengthOf(out.size()), status);
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
      out.assign(static_cast<std::size_t>(length), typename Text::value_type{});
      continue;
    }
    if (U_FAILURE(status)) break;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return Text();
}

}  // namespace

std::u16string IcuLibrary::utf16(std::string_view text) const {
  const int32_t size = lengthOf(text.size());
  // Never more UTF-16 units than UTF-8 bytes.
  return converted<std::u16string>(size, [&](char16_t* out, int32_t capacity, UErrorCode& status) {
    int32_t length = 0;
    u_strFromUTF8WithSub(out, capacity, &length, text.data(), size, kReplacement, nullptr, &status);
    return length;
  });
}

std::string IcuLibrary::utf8(std::u16string_view text) const {
  const int32_t size = lengthOf(text.size());
  return converted<std::string>(lengthOf(text.size() * 3), [&](char* out, int32_t capacity,
                                                               UErrorCode& status) {
    int32_t length = 0;
    u_strToUTF8WithSub(out, capacity, &length, text.data(), size, kReplacement, nullptr, &status);
    return length;
  });
}

std::u16string IcuLibrary::folded(std::u16string_view text) const {
  const int32_t size = lengthOf(text.size());
  return converted<std::u16string>(size, [&](char16_t* out, int32_t capacity, UErrorCode& status) {
    return u_strFoldCase(out, capacity, text.data(), size, U_FOLD_CASE_DEFAULT, &status);
  });
}

const IcuLibrary* icuLibrary() {
  static const IcuLibrary* const table = []() -> const IcuLibrary* {
    static const SharedLibrary library("libicuuc.so." METERLY_NAME_OF(U_ICU_VERSION_MAJOR_NUM));
    static IcuLibrary t;
    bool ok = library.loaded();
#define METERLY_BIND(name) ok = library.bind(t.name, METERLY_NAME_OF(name)) && ok;
    METERLY_ICU_FUNCTIONS(METERLY_BIND)
#undef METERLY_BIND
    return ok ? &t : nullptr;
  }();
  return table;
}

}  // namespace meterly
