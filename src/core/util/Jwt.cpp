/*
 * Extracts a token's payload, which is the text between the first and second dot. It maps URL-safe
 * Base64 to the standard alphabet, adds the missing padding, decodes strictly and parses the bytes
 * as JSON. The result is returned only when it is a JSON object, and any failed step yields
 * nullopt.
 */
#include "core/util/Jwt.h"

#include <string>

namespace meterly::JWT {

namespace {

// Gives each character's 6-bit value, or -1 outside the standard alphabet; '-' and '_' are
// therefore rejected unless translated first.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict standard Base64: length a multiple of four, only the alphabet, "=" only as the last one
// or two characters. No blanks or line breaks.
std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=') {
        // Padding may appear only in the final group and only at positions 2 and 3; for example
        // "QQ==" decodes to the single byte 'A'.
        if (!last || k < 2) return std::nullopt;
        ++padding;
        v[k] = 0;
        continue;
      }
      if (padding > 0) return std::nullopt;  // data after padding
      v[k] = base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // The four 6-bit values fill 24 bits, and the padding count decides how many of the three
    // bytes are kept.
    const unsigned bits = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                          (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    out += static_cast<char>((bits >> 16) & 0xFF);
    if (padding < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(bits & 0xFF);
  }
  return out;
}

}  // namespace

std::optional<Json> decodePayload(std::optional<std::string_view> token) {
  if (!token || token->empty()) return std::nullopt;
  const std::string_view text = *token;
  const std::size_t firstDot = text.find('.');
  if (firstDot == std::string_view::npos) return std::nullopt;
  const std::size_t secondDot = text.find('.', firstDot + 1);
  // Without a second dot, the payload runs to the end of the token.
  std::string part(text.substr(firstDot + 1, secondDot == std::string_view::npos
                                                 ? std::string_view::npos
                                                 : secondDot - firstDot - 1));
  for (char& c : part) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (part.size() % 4 != 0) part += '=';
  const auto bytes = decodeBase64(part);
  if (!bytes) return std::nullopt;
  auto json = parseJson(*bytes);
  if (!json || !json->is_object()) return std::nullopt;
  return json;
}

}  // namespace meterly::JWT
