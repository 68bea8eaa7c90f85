#include "core/util/Secrets.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/AsRead.h"
#include "base/Utf8.h"

namespace meterly {
namespace {

using Span = std::pair<std::size_t, std::size_t>;  // [begin, end) in bytes

// The stretches of a text to mask, in order, overlapping ones joined. Each stretch added ends
// no earlier than those added before it.
class Stretches {
 public:
  void add(Span span) {
    while (!joined_.empty() && joined_.back().first >= span.first) {
      span.second = std::max(span.second, joined_.back().second);
      joined_.pop_back();
    }
    if (!joined_.empty() && span.first < joined_.back().second) {
      joined_.back().second = std::max(joined_.back().second, span.second);
    } else {
      joined_.push_back(span);
    }
  }

  // The text with each stretch replaced by `mask`, written out in one pass: replacing each in
  // place would move the rest of a long text once per mask.
  std::string masked(std::string text, std::string_view mask) const {
    if (joined_.empty()) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const auto& [begin, end] : joined_) {
      out.append(text, at, begin - at);
      out.append(mask);
      at = end;
    }
    out.append(text, at);
    return out;
  }

 private:
  std::vector<Span> joined_;
};

std::u32string readCharacters(std::string_view text) {
  std::u32string read;
  forEachAsRead(text, [&](char32_t c, std::size_t, std::size_t) { read += c; });
  return read;
}

// The windows of `width` characters of a secret as read, found by a hash that rolls along the
// text (a character in, the one `width` before it out), so each character of the text costs
// the same whatever the lengths.
class SecretWindows {
 public:
  SecretWindows(std::u32string_view secret, std::size_t width) : secret_(secret), width_(width) {
    for (std::size_t i = 1; i < width; ++i) outFactor_ *= kBase;
    std::uint64_t hash = 0;
    for (std::size_t at = 0; at < secret.size(); ++at) {
      hash = roll(hash, secret[at], at >= width ? secret[at - width] : 0);
      // Each window once, so that a secret repeating itself costs no more per character.
      if (at + 1 >= width && !holds(hash, secret.substr(at + 1 - width, width))) {
        starts_.emplace(hash, at + 1 - width);
      }
    }
  }

  std::uint64_t roll(std::uint64_t hash, char32_t in, char32_t out) const {
    return (hash - out * outFactor_) * kBase + in;
  }

  // Whether the window of characters with this hash is one of the secret's.
  bool holds(std::uint64_t hash, std::u32string_view window) const {
    const auto [first, last] = starts_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (secret_.substr(it->second, width_) == window) return true;
    }
    return false;
  }

 private:
  static constexpr std::uint64_t kBase = 0x100000001B3;
  std::u32string_view secret_;
  std::size_t width_;
  std::uint64_t outFactor_ = 1;
  std::unordered_multimap<std::uint64_t, std::size_t> starts_;
};

// The length of the longest start of `secret` shorter than it that `text` ends with (the
// prefix function of Knuth, Morris and Pratt: linear in both lengths).
std::size_t longestStartAtTheEnd(std::u32string_view text, std::u32string_view secret) {
  std::vector<std::size_t> fallback(secret.size(), 0);
  for (std::size_t i = 1, k = 0; i < secret.size(); ++i) {
    while (k > 0 && secret[i] != secret[k]) k = fallback[k - 1];
    if (secret[i] == secret[k]) ++k;
    fallback[i] = k;
  }
  std::size_t k = 0;
  for (const char32_t c : text) {
    if (k == secret.size()) k = fallback[k - 1];
    while (k > 0 && c != secret[k]) k = fallback[k - 1];
    if (c == secret[k]) ++k;
  }
  return k == secret.size() ? fallback[k - 1] : k;
}

// Where `text`, as read, holds the secret (as read) or a piece of it: every run of
// kShortestSharedRun or more characters that also occurs in the secret, as the windows of
// exactly that width that cover it (every copy of a shorter secret), and a copy cut short at
// the very end. One pass over the text, keeping only its last characters.
Stretches secretStretches(std::string_view text, std::u32string_view secret) {
  const std::size_t width = std::min(secret.size(), kShortestSharedRun);
  const SecretWindows windows(secret, width);
  // The last characters read, enough for a window and for a start of the secret cut short,
  // with the bytes each comes from; moved to the front when their room is used up.
  const std::size_t keep = std::max(width, secret.size() - 1);
  std::u32string recent;
  std::vector<Span> from;
  recent.reserve(2 * keep);
  from.reserve(2 * keep);
  std::uint64_t hash = 0;
  std::size_t count = 0;
  Stretches stretches;
  forEachAsRead(text, [&](char32_t c, std::size_t begin, std::size_t end) {
    if (recent.size() == 2 * keep) {
      recent.erase(0, keep);
      from.erase(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    hash = windows.roll(hash, c, count >= width ? recent[recent.size() - width] : 0);
    recent += c;
    from.emplace_back(begin, end);
    ++count;
    if (count >= width &&
        windows.holds(hash, std::u32string_view(recent).substr(recent.size() - width))) {
      stretches.add({from[from.size() - width].first, end});
    }
  });
  constexpr std::size_t shortestTail = 8;
  const std::size_t tail = longestStartAtTheEnd(recent, secret);
  if (tail >= shortestTail) stretches.add({from[from.size() - tail].first, from.back().second});
  return stretches;
}

// The text as read in UTF-8, with the byte of the text each of its bytes comes from: the first
// of the character it was read from.
struct ReadView {
  std::string text;
  std::vector<std::size_t> from;
};

ReadView readView(std::string_view text) {
  ReadView view;
  view.text.reserve(text.size());
  view.from.reserve(text.size());
  forEachAsRead(text, [&](char32_t c, std::size_t begin, std::size_t) {
    appendReadUtf8(c, view.text);
    view.from.resize(view.text.size(), begin);
  });
  return view;
}

// The end of the character of `text` that starts at `begin` (one byte for a stray one).
std::size_t characterEnd(std::string_view text, std::size_t begin) {
  char32_t c = 0;
  const std::size_t length = decodeUtf8(text, begin, c);
  return begin + (length == 0 ? 1 : length);
}

// Each match of `pattern` in the text as read replaced, in the text as written: the stretch of
// the text a match was read from becomes `rewrite`, each "\\N" in it the text its group was
// read from.
std::string replaceAsRead(const std::string& text, const ReadView& view, const RE2& pattern,
                          std::string_view rewrite) {
  const int groups = pattern.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> match(static_cast<std::size_t>(groups) + 1);
  const re2::StringPiece read(view.text);
  const auto offsetOf = [&](const re2::StringPiece& piece) {
    return static_cast<std::size_t>(piece.data() - view.text.data());
  };
  std::string out;
  out.reserve(text.size());
  std::size_t written = 0;  // of the text
  std::size_t at = 0;       // of the text as read
  while (at <= view.text.size() &&
         pattern.Match(read, at, view.text.size(), RE2::UNANCHORED, match.data(), groups + 1)) {
    const std::size_t readBegin = offsetOf(match[0]);
    const std::size_t readEnd = readBegin + match[0].size();
    if (readEnd == readBegin) {  // an empty match replaces nothing
      at = readEnd + 1;
      continue;
    }
    const std::size_t begin = std::max(view.from[readBegin], written);
    const std::size_t end = std::max(characterEnd(text, view.from[readEnd - 1]), begin);
    out.append(text, written, begin - written);
    for (std::size_t i = 0; i < rewrite.size(); ++i) {
      const char ch = rewrite[i];
      if (ch == '\\' && i + 1 < rewrite.size() && rewrite[i + 1] >= '0' && rewrite[i + 1] <= '9') {
        const auto& group = match[static_cast<std::size_t>(rewrite[++i] - '0')];
        if (group.data() == nullptr || group.empty()) continue;
        const std::size_t from = std::clamp(view.from[offsetOf(group)], begin, end);
        const std::size_t to = std::clamp(
            characterEnd(text, view.from[offsetOf(group) + group.size() - 1]), from, end);
        out.append(text, from, to - from);
      } else {
        out += ch;
      }
    }
    written = end;
    at = readEnd;
  }
  out.append(text, written);
  return out;
}

}  // namespace

std::string maskSecret(std::string text, std::string_view secret, std::string_view mask) {
  const std::u32string readSecret = readCharacters(secret);
  if (readSecret.empty()) return text;
  return secretStretches(text, readSecret).masked(std::move(text), mask);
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
  // Matched on the text as it reads first, so that characters drawn as nothing inside a key or
  // a full-width copy of it hide nothing; then on the text as written, which reads words apart
  // where a hidden character stands between them.
  if (!readsAsWritten(masked)) {
    std::optional<ReadView> view;
    for (const Rule& rule : rules) {
      if (!view) view = readView(masked);
      if (!RE2::PartialMatch(view->text, rule.pattern)) continue;
      masked = replaceAsRead(masked, *view, rule.pattern, rule.replacement);
      view.reset();
    }
  }
  for (const Rule& rule : rules) RE2::GlobalReplace(&masked, rule.pattern, rule.replacement);
  return masked;
}

}  // namespace meterly
