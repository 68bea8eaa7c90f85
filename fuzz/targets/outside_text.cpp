// Cleaning outside text: the one-line form is valid UTF-8 with no C0 or C1 control, no
// bidirectional control and no line break; the multi-line form has no such character but "\n";
// cleaning twice changes nothing; the check of our own literals accepts exactly what cleaning
// leaves as it is. Shown text made of it is that line, or a start of it and "…", within the
// bound.
#include "FuzzSupport.h"
#include "base/OutsideText.h"
#include "base/ShownText.h"
#include "base/Utf8.h"

namespace {

bool isForbidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x200E ||
         c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void checkClean(std::string_view text, bool linesAllowed) {
  FUZZ_CHECK(meterly::isValidUtf8(text));
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = meterly::decodeUtf8(text, i, c);
    FUZZ_CHECK(length > 0);
    FUZZ_CHECK(!isForbidden(c) || (linesAllowed && c == '\n'));
    i += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view bytes = fuzz::text(data, size);
  const std::string line = cleanOutsideText(bytes);
  checkClean(line, false);
  FUZZ_CHECK(cleanOutsideText(line) == line);
  const std::string lines = cleanOutsideLines(bytes);
  checkClean(lines, true);
  FUZZ_CHECK(cleanOutsideLines(lines) == lines);
  FUZZ_CHECK(cleaningKeeps(bytes) == (line == bytes));

  const ShownText shown = ShownText::clean(bytes);
  FUZZ_CHECK(fuzz::isShownText(shown));
  FUZZ_CHECK(ShownText::clean(shown.view()) == shown);
  if (shown.view() != line) {
    constexpr std::string_view ellipsis = "…";
    FUZZ_CHECK(shown.view().ends_with(ellipsis));
    FUZZ_CHECK(line.starts_with(shown.view().substr(0, shown.size() - ellipsis.size())));
  }
  return 0;
}
