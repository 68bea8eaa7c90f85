// The text of a failed request: the first bytes of the server's answer (JSON error objects or
// anything else) become a short message that is always valid UTF-8 and that holds no dozen
// characters in a row of the credential the request carried (the text after a NUL byte), also
// once the characters that draw nothing are left out.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Utf8.h"
#include "core/util/Http.h"
#include "core/util/Secrets.h"
#include "support/SharedRun.h"

namespace {

// Whether some run of kShortestSharedRun characters of `text` occurs in `secret`, both as a
// reader sees them.
bool sharesARun(std::string_view shown, std::string_view hidden) {
  const std::string text = meterly::test::withoutInvisible(shown);
  const std::string secret = meterly::test::withoutInvisible(hidden);
  constexpr std::size_t width = meterly::kShortestSharedRun;
  for (std::size_t at = 0; at + width <= text.size(); ++at) {
    if (secret.find(text.substr(at, width)) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const auto parts = fuzz::parts(fuzz::text(data, size), 2);
  const std::string_view body = parts.empty() ? std::string_view() : parts[0];
  const std::vector<std::string> secrets =
      parts.size() > 1 ? std::vector<std::string>{std::string(parts[1])} : std::vector<std::string>{};
  const int code = size > 0 ? 400 + data[0] % 200 : 500;
  const HTTPStatusError error(code, std::string(body.substr(0, 600)), secrets);
  FUZZ_CHECK(isValidUtf8(error.what()));
  FUZZ_CHECK(isValidUtf8(error.body));
  // A mask is made of "*": a secret holding one may meet a mask in a new run.
  if (!secrets.empty() && secrets[0].find('*') == std::string::npos) {
    FUZZ_CHECK(!sharesARun(error.what(), secrets[0]));
    FUZZ_CHECK(!sharesARun(error.body, secrets[0]));
  }
  return 0;
}
