#include "base/OutsideText.h"

#include "base/Utf8.h"

namespace meterly {

namespace {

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
    switch (cleaningOf(c)) {
      case Cleaning::kept:
        out.append(valid, i, length);
        break;
      case Cleaning::spaced:
        if (keepLines && c != '\t') {
          if (c == '\r' && i + 1 < valid.size() && valid[i + 1] == '\n') ++length;
          out += '\n';
        } else {
          out += ' ';
        }
        break;
      case Cleaning::dropped:
        break;
    }
    i += length;
  }
}

}  // namespace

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
