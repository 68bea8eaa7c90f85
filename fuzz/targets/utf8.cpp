// Repairing bytes into UTF-8 text: the result is always valid, valid text is left as it is, and
// a second repair changes nothing.
#include "FuzzSupport.h"
#include "base/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view bytes = fuzz::text(data, size);
  const std::string repaired = repairUtf8(bytes);
  FUZZ_CHECK(isValidUtf8(repaired));
  FUZZ_CHECK(repairUtf8(repaired) == repaired);
  if (isValidUtf8(bytes)) FUZZ_CHECK(repaired == bytes);
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t codePoint = 0;
    const std::size_t length = decodeUtf8(bytes, i, codePoint);
    FUZZ_CHECK(length <= 4 && i + length <= bytes.size());
    if (length > 0) FUZZ_CHECK(codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF));
    i += length > 0 ? length : 1;
  }
  return 0;
}
