#pragma once

#include <string>
#include <string_view>

namespace meterly::AntigravityText {

// ASCII lower case; other bytes (UTF-8 sequences included) are kept.
inline std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Length of the white space or line break (ASCII or the common Unicode ones) at the start of
// `text`, 0 when there is none.
inline std::size_t spaceAt(std::string_view text) {
  if (text.empty()) return 0;
  const auto c = static_cast<unsigned char>(text[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  auto starts = [&](std::string_view bytes) { return text.substr(0, bytes.size()) == bytes; };
  if (starts("\xc2\x85") || starts("\xc2\xa0")) return 2;  // NEL, no-break space
  if (starts("\xe3\x80\x80") || starts("\xe1\x9a\x80")) return 3;  // ideographic, ogham
  if (starts("\xe2\x80") && text.size() >= 3) {
    const auto d = static_cast<unsigned char>(text[2]);
    if ((d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9 || d == 0xaf) return 3;
  }
  if (starts("\xe2\x81\x9f")) return 3;  // medium mathematical space
  return 0;
}

// Trims white space and line breaks from both ends.
inline std::string trim(std::string_view text) {
  while (std::size_t n = spaceAt(text)) text.remove_prefix(n);
  for (;;) {
    bool trimmed = false;
    for (std::size_t n : {1, 2, 3}) {
      if (text.size() >= n && spaceAt(text.substr(text.size() - n)) == n) {
        text.remove_suffix(n);
        trimmed = true;
        break;
      }
    }
    if (!trimmed) break;
  }
  return std::string(text);
}

}  // namespace meterly::AntigravityText
