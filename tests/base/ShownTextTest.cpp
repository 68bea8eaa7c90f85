#include "base/ShownText.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <type_traits>

#include "base/OutsideText.h"
#include "base/ShownTextForms.h"
#include "support/SourceTree.h"

namespace meterly {
namespace {

std::size_t codePoints(std::string_view text) {
  std::size_t count = 0;
  for (const char ch : text) count += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return count;
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Outside text reaches a shown field only through the factory: a raw string does not convert.
static_assert(!std::is_constructible_v<ShownText, std::string>);
static_assert(!std::is_constructible_v<ShownText, const char*>);
static_assert(!std::is_assignable_v<ShownText&, std::string>);
static_assert(!std::is_assignable_v<ShownText&, const char*>);

constexpr std::size_t kMax = ShownText::maxCharacters;

TEST(ShownText, CleansAndKeepsShortTextWhole) {
  EXPECT_EQ(ShownText::clean("每周 · Opus"), "每周 · Opus");
  EXPECT_EQ(ShownText::clean("a\nforged\x1b[2J\u202Eb"), "a forged[2Jb");
  EXPECT_EQ(ShownText::clean("a\xFF"), "a\uFFFD");
  const std::string exactly = repeat("界", kMax);
  EXPECT_EQ(ShownText::clean(exactly), exactly) << "a text at the bound is not cut";
  EXPECT_EQ(ShownText::literal("5 小时窗口"), "5 小时窗口");
}

struct CutCase {
  const char* name;
  std::string text;
  std::string expectedEnd;  // what the cut text ends with, before the ellipsis
};

TEST(ShownText, BoundsLongTextAtACharacterBoundary) {
  const std::string fill = repeat("a", kMax - 3);  // the cut falls after code point kMax - 1
  const CutCase cases[] = {
      {"plain", repeat("x", 5'000'000), "xxx"},
      {"CJK", repeat("额", kMax * 2), "额额"},
      {"combining marks stay with their letter", fill + "e\u0301\u0301\u0301zz", fill},
      {"family emoji is not split at a joiner", fill + "\U0001F469\u200D\U0001F4BB" + "zz", fill},
      {"skin tone stays with its hand", fill + "a\U0001F44D\U0001F3FD" + "zz", fill + "a"},
      {"flag is not split", fill + "a\U0001F1EF\U0001F1F5" + "zz", fill + "a"},
      {"controls dropped before counting", repeat("\x1b", kMax * 4) + repeat("b", kMax + 1), "bbb"},
  };
  for (const CutCase& c : cases) {
    const ShownText shown = ShownText::clean(c.text);
    EXPECT_LE(codePoints(shown.view()), kMax) << c.name;
    ASSERT_TRUE(shown.view().ends_with("…")) << c.name;
    const std::string_view kept =
        shown.view().substr(0, shown.size() - std::string_view("…").size());
    EXPECT_TRUE(kept.ends_with(c.expectedEnd)) << c.name << ": " << kept.substr(kept.size() - 12);
    EXPECT_EQ(cleanOutsideText(shown.view()), shown.view()) << c.name;
    EXPECT_EQ(ShownText::clean(shown.view()), shown) << c.name << " (made twice)";
  }
}

// A character of each kind of script whose marks follow their letter, cut at every code point
// inside it: the cut falls before the whole character, never inside it.
TEST(ShownText, NeverSplitsACharacterOfAnyScript) {
  struct Character {
    const char* name;
    std::string text;
  };
  const Character characters[] = {
      {"Devanagari vowel sign i", "\u0915\u093F"},
      {"Devanagari vowel sign aa and candrabindu", "\u0915\u093E\u0901"},
      {"Thai tone mark", "\u0E01\u0E48"},
      {"Thai vowel and tone mark", "\u0E14\u0E35\u0E48"},
      {"Hangul jamo", "\u1100\u1161\u11A8"},
      {"emoji joined with a joiner", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      {"emoji with a skin tone, joined", "\U0001F469\U0001F3FD\u200D\U0001F4BB"},
      {"flag", "\U0001F1EF\U0001F1F5"},
      {"Latin with combining marks", "e\u0301\u0302"},
      {"keycap", "1\uFE0F\u20E3"},
  };
  for (const Character& c : characters) {
    const std::size_t length = codePoints(c.text);
    // The last code point kept before the ellipsis is the `inside`-th one of the character.
    for (std::size_t inside = 1; inside < length; ++inside) {
      const std::string fill = repeat("a", kMax - 1 - inside);
      const ShownText shown = ShownText::clean(fill + c.text + "zz");
      EXPECT_EQ(shown, fill + "…") << c.name << ", cut after code point " << inside;
    }
    // Room for the whole character: it is kept.
    const std::string fill = repeat("a", kMax - 1 - length);
    EXPECT_EQ(ShownText::clean(fill + c.text + "zz"), fill + c.text + "…") << c.name;
  }
}

// Our own literals are checked by the rule cleaning follows: a literal compiles exactly when
// cleaning would leave it as it is and it is within the bound. The rule itself is a constant
// expression, checked here as the compiler checks it; one compile shows it is wired into the
// literal's constructor.

// `times` copies of "界" in a row, made while the code is compiled.
template <std::size_t Times>
constexpr std::array<char, 3 * Times> repeatedJie() {
  std::array<char, 3 * Times> text{};
  for (std::size_t i = 0; i < Times; ++i) {
    text[3 * i] = '\xE7';
    text[3 * i + 1] = '\x95';
    text[3 * i + 2] = '\x8C';
  }
  return text;
}

template <std::size_t N>
constexpr bool fits(const std::array<char, N>& text) {
  return ShownText::Literal::fits(std::string_view(text.data(), N));
}

static_assert(ShownText::Literal::fits("5 小时窗口 \U0001F469\u200D\U0001F4BB"),
              "Chinese, emoji and a joiner");
static_assert(fits(repeatedJie<kMax>()), "at the bound");
static_assert(!fits(repeatedJie<kMax + 1>()), "over the bound");
static_assert(!ShownText::Literal::fits("a\nb"), "line feed");
static_assert(!ShownText::Literal::fits("a\tb"), "tab");
static_assert(!ShownText::Literal::fits("a\xC2\x85z"), "next line");
static_assert(!ShownText::Literal::fits("a\u2028b"), "line separator");
static_assert(!ShownText::Literal::fits("a\u2029b"), "paragraph separator");
static_assert(!ShownText::Literal::fits("a\x1b[2J"), "escape");
static_assert(!ShownText::Literal::fits("a\u202Eb"), "bidirectional override");
static_assert(!ShownText::Literal::fits("a\xC3"), "a lead byte alone");
static_assert(!ShownText::Literal::fits("\xE7\x95 b"), "a lead byte before ASCII");
static_assert(!ShownText::Literal::fits("a\x80z"), "a stray continuation byte");
static_assert(!ShownText::Literal::fits("\xC0\xAF"), "an overlong form");
static_assert(!ShownText::Literal::fits("\xED\xA0\x80"), "a surrogate");
static_assert(!ShownText::Literal::fits("\xF4\x90\x80\x80"), "beyond U+10FFFF");

// Only a literal makes one: a string the program holds is not a literal.
static_assert(std::is_constructible_v<ShownText::Literal, const char (&)[3]>);
static_assert(!std::is_constructible_v<ShownText::Literal, std::string>);
static_assert(!std::is_constructible_v<ShownText::Literal, std::string_view>);
static_assert(!std::is_constructible_v<ShownText::Literal, const char*>);

// The constructor applies the rule when the code is compiled: a literal it refuses does not
// compile, and the compiler names why.
TEST(ShownText, ALiteralCleaningWouldChangeDoesNotCompile) {
  const test::SyntaxCheck check = test::checkSyntax(
      "#include \"base/ShownText.h\"\n"
      "meterly::ShownText f() { return meterly::ShownText::literal(\"a\\nb\"); }\n");
  ASSERT_TRUE(check.ran);
  EXPECT_FALSE(check.compiles);
  EXPECT_NE(check.complaint.find("notShownText"), std::string::npos) << check.complaint;
}

TEST(ShownText, ReadsAsTextAndJoinsIntoPlainStrings) {
  const ShownText title = ShownText::clean("Gemini 3 Pro");
  const std::string& asString = title;
  const std::string_view asView = title;
  EXPECT_EQ(asString, "Gemini 3 Pro");
  EXPECT_EQ(asView, "Gemini 3 Pro");
  EXPECT_EQ("[" + title + "]", "[Gemini 3 Pro]");
  EXPECT_LT(ShownText::literal("a"), ShownText::literal("b"));
  EXPECT_EQ(ShownText(), ShownText::literal(""));
}


// A number follows the text and is never cut away: a text that would grow past the bound gives
// way, cut at a character boundary and ended with "…" before the number.
TEST(ShownText, NumberedKeepsItsNumberWithinTheBound) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t ordinal;
    std::string expected;
  };
  const std::string fill = repeat("额", kMax - 6);
  const Case cases[] = {
      {"short", "附加额度 · 5 小时窗口", 2, "附加额度 · 5 小时窗口 (2)"},
      {"fits exactly", repeat("额", kMax - 4), 3, repeat("额", kMax - 4) + " (3)"},
      {"one too many", repeat("额", kMax - 3), 2, repeat("额", kMax - 5) + "… (2)"},
      {"a mark stays with its letter", fill + "e\u0301" + "zz", 2, fill + "… (2)"},
      {"already cut", repeat("x", 5000), 12, repeat("x", kMax - 6) + "… (12)"},
  };
  for (const Case& c : cases) {
    const ShownText made = numbered(ShownText::clean(c.text), c.ordinal);
    EXPECT_EQ(made, c.expected) << c.name;
    EXPECT_LE(codePoints(made.view()), kMax) << c.name;
    EXPECT_EQ(ShownText::clean(made.view()), made) << c.name << " (clean as it is)";
  }
}

// An outside name inside one of our titles is isolated and gives way to our label; the isolates
// survive numbering (cut inside them), and the command line's form leaves them out.
TEST(ShownText, NamedTitleIsolatesTheNameAndKeepsOurLabel) {
  struct Case {
    const char* name;
    std::string outside;
    std::string label;
    std::size_t ordinal;  // 0: not numbered
    std::string expected;
  };
  const std::string fill = repeat("名", kMax);
  const Case cases[] = {
      {"short", "\u202Eשבועי", "每周", 0, "\u2068שבועי\u2069 · 每周"},
      {"numbered", "שבועי", "每周", 3, "\u2068שבועי\u2069 · 每周 (3)"},
      // 2 isolates + " · 每周" (5) leave 293 for the name, its "…" included.
      {"a long name gives way", fill, "每周", 0,
       "\u2068" + repeat("名", kMax - 8) + "…\u2069 · 每周"},
      {"and again for the number", fill, "每周", 12,
       "\u2068" + repeat("名", kMax - 13) + "…\u2069 · 每周 (12)"},
      {"a label that leaves no room is the title alone", "x", repeat("周", kMax - 5), 0,
       repeat("周", kMax - 5)},
  };
  for (const Case& c : cases) {
    ShownText made = namedTitle(ShownText::clean(c.outside), ShownText::clean(c.label));
    if (c.ordinal != 0) made = numbered(made, c.ordinal);
    EXPECT_EQ(made, c.expected) << c.name;
    EXPECT_LE(codePoints(made.view()), kMax) << c.name;
    EXPECT_EQ(withoutIsolates(made), cleanOutsideText(made.view())) << c.name;
  }
  EXPECT_EQ(withoutIsolates(namedTitle(ShownText::clean("שבועי"), ShownText::literal("每周"))),
            "שבועי · 每周");
}

// A text placed into one of our sentences is set apart in a directional isolate, which cleaning
// would drop from the text itself.
TEST(ShownText, InSentenceIsolatesTheText) {
  EXPECT_EQ(inSentence(ShownText::clean("\u202Eשבועי")), "\u2068שבועי\u2069");
  EXPECT_EQ(inSentence(ShownText::literal("每周")) + " 仅剩 5%", "\u2068每周\u2069 仅剩 5%");
  EXPECT_EQ(cleanOutsideText(inSentence(ShownText::literal("每周"))), "每周");
}

}  // namespace
}  // namespace meterly
