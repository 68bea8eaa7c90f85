#include "core/util/Secrets.h"

#include <re2/re2.h>

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/OutsideText.h"
#include "base/Utf8.h"

namespace meterly {
namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

using Span = std::pair<std::size_t, std::size_t>;  // [begin, end) in bytes

// Where `text` holds the secret or a piece of it: every copy; every run of kShortestSharedRun
// or more bytes that also occurs in the secret, as the windows of exactly that width that cover
// it (looking each window of the text up among the secret's finds them all, in time linear in
// both lengths); and a copy cut short at the very end.
std::vector<Span> secretSpans(std::string_view text, std::string_view secret) {
  std::vector<Span> spans;
  for (std::size_t at = text.find(secret); at != std::string_view::npos;
       at = text.find(secret, at + 1)) {
    spans.emplace_back(at, at + secret.size());
  }
  constexpr std::size_t width = kShortestSharedRun;
  if (secret.size() >= width && text.size() >= width) {
    std::unordered_set<std::string_view> windows;
    windows.reserve(secret.size() - width + 1);
    for (std::size_t at = 0; at + width <= secret.size(); ++at) {
      windows.insert(secret.substr(at, width));
    }
    for (std::size_t at = 0; at + width <= text.size(); ++at) {
      if (windows.contains(text.substr(at, width))) spans.emplace_back(at, at + width);
    }
  }
  constexpr std::size_t shortestTail = 8;
  for (std::size_t length = std::min(secret.size() - 1, text.size()); length >= shortestTail;
       --length) {
    if (text.substr(text.size() - length) == secret.substr(0, length)) {
      spans.emplace_back(text.size() - length, text.size());
      break;
    }
  }
  return spans;
}

// Whether a code point draws nothing, so that a reader sees the text as if it were not there:
// the soft hyphen, the zero-width space, non-joiner and joiner, the word joiner, the invisible
// operators, the byte order mark, the Mongolian vowel separator, the combining grapheme joiner,
// and what cleaning drops (controls, bidirectional controls), so that text masked before it is
// cleaned stays masked after.
bool drawsNothing(char32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x180E || (c >= 0x200B && c <= 0x200D) ||
         (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || cleaningOf(c) == Cleaning::dropped;
}

// Whether the text may hold such a code point: any byte beyond ASCII, or an ASCII control.
bool mayHideCharacters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b < 0x20 || b >= 0x7F;
  });
}

// Text as it reads: without the code points that draw nothing, each byte with the offset it
// has in the text.
struct ReadText {
  std::string text;
  std::vector<std::size_t> offsets;
};

ReadText asRead(std::string_view text) {
  ReadText read;
  read.text.reserve(text.size());
  read.offsets.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t decoded = decodeUtf8(text, i, c);
    const std::size_t length = decoded == 0 ? 1 : decoded;  // a stray byte reads as itself
    if (decoded == 0 || !drawsNothing(c)) {
      for (std::size_t k = i; k < i + length; ++k) {
        read.text += text[k];
        read.offsets.push_back(k);
      }
    }
    i += length;
  }
  return read;
}

}  // namespace

std::string maskSecret(std::string text, std::string_view secret, std::string_view mask) {
  const std::string readSecret = asRead(secret).text;
  if (readSecret.empty()) return text;
  // Matched on the text as it reads, so that characters drawn as nothing between the pieces of
  // an echoed key hide nothing; each span found covers the hidden characters inside it.
  std::vector<Span> spans;
  if (mayHideCharacters(text)) {
    const ReadText read = asRead(text);
    for (auto [begin, end] : secretSpans(read.text, readSecret)) {
      spans.emplace_back(read.offsets[begin], read.offsets[end - 1] + 1);
    }
  } else {
    spans = secretSpans(text, readSecret);
  }
  std::sort(spans.begin(), spans.end());
  // Widened to whole characters, overlapping ones joined; each becomes one mask.
  std::vector<Span> joined;
  for (auto [begin, end] : spans) {
    while (begin > 0 && isContinuationByte(text[begin])) --begin;
    while (end < text.size() && isContinuationByte(text[end])) ++end;
    if (!joined.empty() && begin < joined.back().second) {
      joined.back().second = std::max(joined.back().second, end);
    } else {
      joined.emplace_back(begin, end);
    }
  }
  if (joined.empty()) return text;
  // Written out in one pass: replacing each in place would move the rest of a long text once
  // per mask.
  std::string masked;
  masked.reserve(text.size());
  std::size_t at = 0;
  for (const auto& [begin, end] : joined) {
    masked.append(text, at, begin - at);
    masked.append(mask);
    at = end;
  }
  masked.append(text, at);
  return masked;
}

std::string maskSecrets(std::string text, const std::vector<std::string>& secrets,
                        std::string_view mask) {
  for (const std::string& secret : secrets) text = maskSecret(std::move(text), secret, mask);
  return text;
}

std::string maskKeyLikeStrings(std::string_view text) {
  struct Rule {
    RE2 pattern;
    const char* replacement;
  };
  // The names a secret value goes by, joined with "_" or "-" to words before them.
  static const std::string kSecretName =
      R"((?:[a-z0-9]+[_-])*(?:api[_-]?key|apikey|private[_-]?key|secret(?:[_-]?(?:access[_-]?)?key)?|token|password|passwd|pwd|session[_-]?id))";
  // RE2 runs in linear time, so a hostile tool output cannot stall us.
  static const Rule rules[] = {
      // A PEM private key, also one cut short before its end line.
      {RE2(R"((-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----)(?s:.*?)(-----END [A-Z0-9 ]*PRIVATE KEY-----|$))"),
       "\\1***\\2"},
      // A cookie header's whole value ("a=1; b=2").
      {RE2(R"((?i)\b((?:set-)?cookie["']?[ \t]*[:=][ \t]*["']?)[^\s"';]+(?:;[ \t]*[^\s"';]+)*)"),
       "\\1***"},
      // The password of an address ("https://user:pass@host").
      {RE2(R"((?i)\b([a-z][a-z0-9+.-]*://[^\s/?#:@]*:)[^\s/?#@]+@)"), "\\1***@"},
      // A header's credential after any scheme ("Bearer", "Basic", "token") or none.
      {RE2(R"((?i)\b(authorization["']?[ \t]*[:=][ \t]*["']?)([A-Za-z]+[ \t]+)?[A-Za-z0-9._~+/_-]+=*)"),
       "\\1\\2***"},
      {RE2(R"((?i)\b(bearer)[ \t]+[A-Za-z0-9._~+/-]+=*)"), "\\1 ***"},
      // "token <value>" without "=" or ":", when the value is long enough not to be a word.
      {RE2(R"((?i)\b(token)[ \t]+[A-Za-z0-9._~+/-]{16,}=*)"), "\\1 ***"},
      // A named value: "api_key=", "SECRET_KEY:", "aws_secret_access_key =", "refreshToken",
      // "session_id=", "pwd:": the name may be joined with "_" or "-" or written in camel case.
      {RE2(R"((?i)()" + kSecretName + R"()\b(["']?[ \t]*[:=][ \t]*["']?)[^\s"',;&]+)"), "\\1\\2***"},
      // The same in a URL-encoded form ("password%3Dhunter2%26next%3D1"), up to the next "%26".
      {RE2(R"((?i)()" + kSecretName + R"()(%3D)(?:[^\s"',;&%]|%[013-9A-F][0-9A-F]|%2[0-57-9A-F])+)"),
       "\\1\\2***"},
      // A command line's flag with its value after a blank ("--csrf_token VALUE"); a value that
      // starts with "-" is the next flag.
      {RE2(R"((?i)((?:^|[\s"'])--?)" + kSecretName + R"([ \t]+)[^\s"'-][^\s"']*)"), "\\1***"},
      {RE2(R"(\beyJ[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]*)"), "***"},
      {RE2(R"(\bsk-[A-Za-z0-9_-]{6,})"), "sk-***"},
      {RE2(R"(\bAIza[A-Za-z0-9_-]{20,})"), "AIza***"},
      {RE2(R"(\bya29\.[A-Za-z0-9._-]{10,})"), "ya29.***"},
      {RE2(R"(\bGOCSPX-[A-Za-z0-9_-]{10,})"), "GOCSPX-***"},
      {RE2(R"(\b(gh[pousr])_[A-Za-z0-9]{20,})"), "\\1_***"},
      {RE2(R"(\bgithub_pat_[A-Za-z0-9_]{20,})"), "github_pat_***"},
      {RE2(R"(\b(AKIA|ASIA)[A-Z0-9]{16}\b)"), "\\1***"},
      {RE2(R"(\b(xox[abposr])-[A-Za-z0-9-]{8,})"), "\\1-***"},
      {RE2(R"(\bxapp-[A-Za-z0-9-]{10,})"), "xapp-***"},
      {RE2(R"(\bglpat-[A-Za-z0-9_-]{20,})"), "glpat-***"},
      {RE2(R"(\bnpm_[A-Za-z0-9]{30,})"), "npm_***"},
      {RE2(R"(\bhf_[A-Za-z0-9]{30,})"), "hf_***"},
      {RE2(R"(\b([rs]k_(?:live|test)_)[A-Za-z0-9]{16,})"), "\\1***"},
  };
  std::string masked(text);
  for (const Rule& rule : rules) RE2::GlobalReplace(&masked, rule.pattern, rule.replacement);
  return masked;
}

}  // namespace meterly
