#include "base/OutsideText.h"

#include "base/Utf8.h"

namespace meterly {

namespace {

bool isLineBreakOrTab(char32_t c) {
  return c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f' || c == 0x85 ||
         c == 0x2028 || c == 0x2029;
}

bool isDropped(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || isBidiControl(c); }

// Whether every byte is printable ASCII: the common case, which needs no copy of the work below.
bool isPlainAscii(std::string_view text) {
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b >= 0x7F) return false;
  }
  return true;
}

// Cleans `text` onto `out`; with `keepLines`, a line break becomes "\n" (CR LF one of them)
// instead of a space.
void clean(std::string_view text, bool keepLines, std::string& out) {
  const std::string valid = repairUtf8(text);
  out.reserve(out.size() + valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    char32_t c = 0;
    std::size_t length = decodeUtf8(valid, i, c);
    if (length == 0) {  // cannot happen after the repair
      ++i;
      continue;
    }
    if (isLineBreakOrTab(c)) {
      if (keepLines && c != '\t') {
        if (c == '\r' && i + 1 < valid.size() && valid[i + 1] == '\n') ++length;
        out += '\n';
      } else {
        out += ' ';
      }
    } else if (!isDropped(c)) {
      out.append(valid, i, length);
    }
    i += length;
  }
}

}  // namespace

bool isBidiControl(char32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string cleanOutsideText(std::string_view text) {
  if (isPlainAscii(text)) return std::string(text);
  std::string out;
  clean(text, false, out);
  return out;
}

std::string cleanOutsideLines(std::string_view text) {
  if (isPlainAscii(text)) return std::string(text);
  std::string out;
  clean(text, true, out);
  return out;
}

}  // namespace meterly
