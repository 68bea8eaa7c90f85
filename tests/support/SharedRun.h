#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace meterly::test {

// The most characters in a row `text` has in common with `secret`: a test's plain check that no
// piece of a secret got through, independent of how the code under test masks.
inline std::size_t longestSharedRun(std::string_view text, std::string_view secret) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (std::size_t j = 0; j < secret.size(); ++j) {
      std::size_t n = 0;
      while (i + n < text.size() && j + n < secret.size() && text[i + n] == secret[j + n]) ++n;
      longest = std::max(longest, n);
    }
  }
  return longest;
}

}  // namespace meterly::test
