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
  struct Rule {
    RE2 pattern;
    const char* replacement;
  };
  // RE2 runs in linear time, so a hostile tool output cannot stall us.
  static const Rule rules[] = {
      // A header's credential after any scheme ("Bearer", "Basic", "token") or none.
      {RE2(R"((?i)\b(authorization["']?[ \t]*[:=][ \t]*["']?)([A-Za-z]+[ \t]+)?[A-Za-z0-9._~+/_-]+=*)"),
       "\\1\\2***"},
      {RE2(R"((?i)\b(bearer)[ \t]+[A-Za-z0-9._~+/-]+=*)"), "\\1 ***"},
      // "token <value>" without "=" or ":", when the value is long enough not to be a word.
      {RE2(R"((?i)\b(token)[ \t]+[A-Za-z0-9._~+/-]{16,}=*)"), "\\1 ***"},
      {RE2(R"((?i)\b((?:[a-z0-9]+[_-])*(?:api[_-]?key|apikey|token|secret|password|passwd))\b(["']?[ \t]*[:=][ \t]*["']?)[^\s"',;&]+)"),
       "\\1\\2***"},
      {RE2(R"(\beyJ[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]*)"), "***"},
      {RE2(R"(\bsk-[A-Za-z0-9_-]{6,})"), "sk-***"},
      {RE2(R"(\bAIza[A-Za-z0-9_-]{20,})"), "AIza***"},
      {RE2(R"(\b(gh[pousr])_[A-Za-z0-9]{20,})"), "\\1_***"},
      {RE2(R"(\bgithub_pat_[A-Za-z0-9_]{20,})"), "github_pat_***"},
      {RE2(R"(\b(AKIA|ASIA)[A-Z0-9]{16}\b)"), "\\1***"},
      {RE2(R"(\b(xox[abposr])-[A-Za-z0-9-]{8,})"), "\\1-***"},
  };
  std::string masked(text);
  for (const Rule& rule : rules) RE2::GlobalReplace(&masked, rule.pattern, rule.replacement);
  return masked;
}

}  // namespace meterly
