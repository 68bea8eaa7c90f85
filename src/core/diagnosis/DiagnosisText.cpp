/*
 * Text helpers for reports: splitting into lines, trimming, joining, rounding, wrapping runtime
 * values as item text, and stripping control characters for plain output. splitLines and
 * trimSpaces share one set of line breaks: trimSpaces treats them as content, so trimming keeps
 * the breaks that splitLines would cut at.
 */
#include "core/diagnosis/DiagnosisText.h"

#include <algorithm>
#include <cmath>

#include "base/OutsideText.h"
#include "base/Utf8.h"
#include "base/Whitespace.h"
#include "core/util/LooseJson.h"

namespace meterly::DiagnosisText {

// Returns views into text, so the result is valid only while text lives. Example: "a\r\n\nb" gives
// {"a", "b"}.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Records the segment before a break only when it is non-empty, then moves start past the
  // break's bytes.
  const auto take = [&](std::size_t end, std::size_t breakLength) {
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + breakLength;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // CR LF is tested before a lone CR, so a Windows line ending counts as one break.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      take(i, 2);
      i += 2;
    } else if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      take(i, 1);
      i += 1;
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x85) {
      take(i, 2);  // NEL
      i += 2;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      take(i, 3);  // line and paragraph separators
      i += 3;
    } else {
      ++i;
    }
  }
  // Takes the last segment after the final break; the empty-segment rule drops it when the text
  // ends with a break.
  take(text.size(), 0);
  return lines;
}

std::string trimSpaces(std::string_view text) {
  const auto isSpace = [](char32_t c) {
    const bool lineBreak =
        c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
    return isWhitespace(c) && !lineBreak;
  };
  // begin starts past the end and end at 0, so text made only of spaces yields an empty string.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t length = decodeUtf8(text, i, c);
    // An undecodable byte counts as a one-byte non-space character, so trimming never cuts into
    // it.
    const bool space = length != 0 && isSpace(c);
    if (length == 0) length = 1;
    // Example: "  a b \n " gives "a b \n", because the line feed counts as content.
    if (!space) {
      begin = std::min(begin, i);
      end = i + length;
    }
    i += length;
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

namespace {

template <typename Part>
std::string joinedParts(const std::vector<Part>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += std::string_view(parts[i]);
  }
  return text;
}

}  // namespace

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  return joinedParts(parts, separator);
}

std::string joined(const std::vector<ShownText>& parts, std::string_view separator) {
  return joinedParts(parts, separator);
}

std::int64_t rounded(double value) {
  // Rounds first, then saturates to the 64-bit range.
  return saturatingInt64(std::round(value));
}

std::string percent(double share) {
  // Example: 0.456 becomes 45.6, which rounds to "46".
  return std::to_string(rounded(share * 100));
}

ItemText piece(std::string_view text) {
  return ShownText::clean(text);
}

ItemText figure(std::int64_t value) {
  return piece(std::to_string(value));
}

std::string plainText(std::string_view text) {
  // Invalid UTF-8 is repaired first, so each later decode step consumes at least one byte.
  const std::string valid = repairUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    char32_t c = 0;
    std::size_t length = decodeUtf8(valid, i, c);
    if (length == 0) length = 1;  // cannot happen after the repair
    // Among C0 characters only line feed and tab survive. DEL and the C1 range, including NEL, are
    // removed.
    const bool control = (c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c <= 0x9F) ||
                         c == 0x2028 || c == 0x2029 || isBidiControl(c);
    if (!control) out.append(valid, i, length);
    i += length;
  }
  return out;
}

}  // namespace meterly::DiagnosisText
