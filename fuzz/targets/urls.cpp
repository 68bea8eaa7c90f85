// Addresses from outside (a user's radar address, download links, redirects) and query texts.
#include "FuzzSupport.h"
#include "base/Utf8.h"
#include "core/util/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view input = fuzz::text(data, size);
  if (const auto url = Url::parse(input)) {
    FUZZ_CHECK(!url->scheme.empty() && !url->host.empty());
    url->origin();
    url->isLoopback();
    url->isHttpOrHttps();
    url->queryItems();
    Url changed = *url;
    changed.appendQueryItem("page", std::string(input));
    FUZZ_CHECK(changed.hasQueryItem("page"));
    Url::parse(changed.toString());
  }
  // A host is never empty and never holds what ends or splits an authority.
  if (const auto host = whatwgHost(input)) {
    FUZZ_CHECK(!host->empty());
    FUZZ_CHECK(host->find_first_of("/\\?#@ ") == std::string::npos);
  }
  mayCarryCredentials(input);
  FUZZ_CHECK(percentDecode(percentEncode(input)) == input);
  percentDecode(input);
  return 0;
}
