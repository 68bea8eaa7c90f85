// The text of a failed request: the first bytes of the server's answer (JSON error objects or
// anything else) become a short message that is always valid UTF-8.
#include "FuzzSupport.h"
#include "base/Utf8.h"
#include "core/util/Http.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view input = fuzz::text(data, size);
  const int code = size > 0 ? 400 + data[0] % 200 : 500;
  const HTTPStatusError error(code, std::string(input.substr(0, 600)));
  FUZZ_CHECK(isValidUtf8(error.what()));
  FUZZ_CHECK(isValidUtf8(error.body));
  return 0;
}
