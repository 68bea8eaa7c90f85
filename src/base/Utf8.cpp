/*
 * Repairs byte strings into UTF-8 and cuts text at a byte bound without splitting a sequence; both
 * read lead bytes with utf8::leadOf and step through continuation bytes.
 */
#include "base/Utf8.h"

namespace meterly {

std::string repairUtf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const utf8::Lead lead = utf8::leadOf(static_cast<unsigned char>(bytes[i]));
    if (lead.length == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    const std::size_t valid = utf8::scan(bytes, i, lead);
    if (valid == lead.length) {
      out.append(bytes.substr(i, valid));
    } else {
      // A cut-short sequence becomes one U+FFFD for its whole scanned prefix: for E2 82 41, scan
      // returns 2, one replacement is written, and reading resumes at 41 as "A".
      out.append(kReplacement);
    }
    i += valid;
  }
  return out;
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  // Back over the continuation bytes (at most three) of a sequence the cut would split.
  for (int step = 0; step < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
       ++step) {
    --end;
  }
  return text.substr(0, end);
}

}  // namespace meterly
