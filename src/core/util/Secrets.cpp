#include "core/util/Secrets.h"

#include <algorithm>

namespace meterly {

std::string maskSecret(std::string text, std::string_view secret, std::string_view mask) {
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + mask.size())) {
    text.replace(at, secret.size(), mask);
  }
  constexpr std::size_t shortestTail = 8;
  for (std::size_t length = std::min(secret.size() - 1, text.size()); length >= shortestTail;
       --length) {
    if (text.compare(text.size() - length, length, secret, 0, length) == 0) {
      text.replace(text.size() - length, length, mask);
      break;
    }
  }
  return text;
}

}  // namespace meterly
