#include <gtest/gtest.h>

#include <string>

#include "base/Whitespace.h"

namespace meterly {
namespace {

TEST(Whitespace, TrimsUnicodeWhiteSpaceAndLineBreaksAtBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  key  ", "key"},
      {"\u00A0\u3000值\u2028\u2029", "值"},  // no-break, ideographic, line and paragraph
      {"\u2003a b\u202F", "a b"},             // inner white space stays
      {"\u200Bkey\u200B", "\u200Bkey\u200B"},  // zero-width space is no white space
      {"\xC0\xA0key", "\xC0\xA0key"},          // an overlong space is no character at all
      {" key\xE3\x80", "key\xE3\x80"},         // a cut-short sequence at the end stays
      {"\xE3\x80\x80", ""},
      {"\u0085\u1680x\u205F\u200A", "x"},  // next line, ogham, medium and hair spaces
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimWhitespace(c.text), c.trimmed) << c.text;
    const std::string_view view = trimWhitespaceView(c.text);
    EXPECT_EQ(view, c.trimmed) << c.text;
    // A view into the text itself.
    EXPECT_TRUE(view.data() >= c.text.data() && view.data() + view.size() <= c.text.data() + c.text.size());
    EXPECT_EQ(isBlank(c.text), c.trimmed.empty()) << c.text;
  }
}

}  // namespace
}  // namespace meterly
