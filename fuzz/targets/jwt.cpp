// The claims of a login token.
#include "FuzzSupport.h"
#include "core/util/Jwt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  if (const auto claims = JWT::decodePayload(fuzz::text(data, size))) {
    FUZZ_CHECK(claims->is_object());
  }
  return 0;
}
