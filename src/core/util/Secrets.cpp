#include "core/util/Secrets.h"

#include <re2/re2.h>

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

std::string maskKeyLikeStrings(std::string_view text) {
  static const RE2 keys(R"re(\b(sk-|AIza)[A-Za-z0-9_\-]{6,})re", RE2::Quiet);
  static const RE2 bearer(R"re((?i)(bearer\s+)[A-Za-z0-9._~+/=\-]+)re", RE2::Quiet);
  static const RE2 assignment(
      R"re((?i)((?:api[_-]?key|access[_-]?token|refresh[_-]?token|token|secret|password|passwd))re"
      R"re(["']?\s*[=:]\s*["']?)[^\s"'&,;]+)re",
      RE2::Quiet);
  std::string masked(text);
  RE2::GlobalReplace(&masked, keys, "\\1***");
  RE2::GlobalReplace(&masked, bearer, "\\1***");
  RE2::GlobalReplace(&masked, assignment, "\\1***");
  return masked;
}

}  // namespace meterly
