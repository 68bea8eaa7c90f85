// Outside text on its way into a diagnosis report: the line splitting, the trimming, the plain
// text for a terminal or a chat, and the masking of key-like strings.
#include "FuzzSupport.h"
#include "base/AsRead.h"
#include "base/Utf8.h"
#include "core/diagnosis/DiagnosisChecks.h"
#include "core/diagnosis/DiagnosisText.h"
#include "core/util/Secrets.h"

using namespace meterly;

namespace {

// Length of the line break the lines are split at that starts at text[i], else 0.
std::size_t breakAt(std::string_view text, std::size_t i) {
  const std::string_view rest = text.substr(i);
  if (rest.starts_with("\r\n") || rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  const char c = rest.front();
  return c == '\n' || c == '\r' || c == '\v' || c == '\f' ? 1 : 0;
}

// The lines are the text in order, cut only at line breaks, none empty and none holding one.
void checkLines(std::string_view text) {
  std::size_t at = 0;
  for (const std::string_view line : DiagnosisText::splitLines(text)) {
    FUZZ_CHECK(!line.empty());
    FUZZ_CHECK(line.data() >= text.data() + at && line.data() + line.size() <= text.data() + text.size());
    const auto start = static_cast<std::size_t>(line.data() - text.data());
    while (at < start) {
      const std::size_t length = breakAt(text, at);
      FUZZ_CHECK(length > 0);
      at += length;
    }
    FUZZ_CHECK(at == start);
    for (std::size_t i = 0; i < line.size(); ++i) FUZZ_CHECK(breakAt(line, i) == 0);
    at = start + line.size();
  }
  while (at < text.size()) {
    const std::size_t length = breakAt(text, at);
    FUZZ_CHECK(length > 0);
    at += length;
  }
}

// No control character but line feed and tab: nothing that steers a terminal.
void checkPlain(std::string_view text) {
  const std::string plain = DiagnosisText::plainText(text);
  FUZZ_CHECK(isValidUtf8(plain));
  for (std::size_t i = 0; i < plain.size();) {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(plain, i, c);
    FUZZ_CHECK(length > 0);
    FUZZ_CHECK(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F) || c > 0x9F);
    i += length;
  }
  FUZZ_CHECK(DiagnosisText::plainText(plain) == plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  checkLines(input);
  checkPlain(input);

  const std::string trimmed = DiagnosisText::trimSpaces(input);
  FUZZ_CHECK(input.find(trimmed) != std::string_view::npos);
  FUZZ_CHECK(DiagnosisText::trimSpaces(trimmed) == trimmed);

  const std::string masked = maskKeyLikeStrings(input);
  FUZZ_CHECK(!fuzz::holdsKeyLikeString(masked));
  // Nor as a reader sees it, without what draws nothing and with widths folded.
  FUZZ_CHECK(!fuzz::holdsKeyLikeString(asRead(masked)));
  FUZZ_CHECK(DegradationDiagnostics::localText(input) == masked);
  return 0;
}
