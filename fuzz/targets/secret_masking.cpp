// The masking of a request's secret in an error text, matched on the text as it reads: the
// input is the text, a NUL and the secret.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/AsRead.h"
#include "base/Utf8.h"
#include "core/util/Secrets.h"

using namespace meterly;

namespace {

std::u32string readCharacters(std::string_view text) {
  std::u32string read;
  forEachAsRead(text, [&](char32_t c, std::size_t, std::size_t) { read += c; });
  return read;
}

// The most characters in a row the two have in common (row by row, in time |a|·|b|).
std::size_t longestCommonRun(std::u32string_view a, std::u32string_view b) {
  std::vector<std::size_t> row(b.size() + 1, 0);
  std::size_t longest = 0;
  for (const char32_t c : a) {
    for (std::size_t j = b.size(); j > 0; --j) {
      row[j] = c == b[j - 1] ? row[j - 1] + 1 : 0;
      longest = std::max(longest, row[j]);
    }
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::parts(fuzz::text(data, size), 2);
  const std::string_view text = parts.front();
  const std::string_view secret = parts.size() > 1 ? parts[1] : std::string_view();
  const std::string masked = maskSecret(std::string(text), secret);
  // A mask covers whole characters.
  if (isValidUtf8(text)) FUZZ_CHECK(isValidUtf8(masked));
  const std::u32string readSecret = readCharacters(secret);
  if (readSecret.empty()) FUZZ_CHECK(masked == text);
  // No dozen characters of the secret are left in a row as the text reads (unless the secret
  // holds the mask's own characters); checked on texts small enough for the plain search.
  if (!readSecret.empty() && readSecret.find(U'*') == std::u32string::npos &&
      text.size() <= 16 * 1024 && secret.size() <= 512) {
    FUZZ_CHECK(longestCommonRun(readCharacters(masked), readSecret) < kShortestSharedRun);
  }
  return 0;
}
