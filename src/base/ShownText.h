#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/OutsideText.h"

namespace meterly {

// One line of text meant to be shown: a window title, a name, a label, a plan, a message. Text
// that came from outside can become one only through `clean`, which cleans it as
// cleanOutsideText does and bounds it to `maxCharacters`; our own texts written in the code go
// through `literal`, checked when the code is compiled. So a field of this type never holds a
// line break, a control or an overlong text, whoever filled it and whichever output reads it.
// The only bidirectional controls it may hold are the isolates our own forms (ShownTextForms.h)
// place around an outside name inside one of our titles, one opened and closed pair.
// Keys, tokens, addresses and cursors are not shown text and stay std::string.
class ShownText {
 public:
  // The most code points a shown text has, its "…" included.
  static constexpr std::size_t maxCharacters = 300;

  // A string literal of our own. The constructor runs when the code is compiled, and refuses a
  // literal that cleaning would change (malformed UTF-8, a line break, a tab, a control or a
  // bidirectional control: cleaningKeeps, the rule cleanOutsideText follows) or that has more
  // than `maxCharacters` code points.
  class Literal {
   public:
    template <std::size_t N>
    consteval Literal(const char (&text)[N])  // NOLINT: made from a literal on purpose
        : text_(text, N - 1) {
      if (!fits(text_)) notShownText();
    }

    // Whether a text of our own may be shown as it is: cleaning keeps it and it has at most
    // `maxCharacters` code points.
    static constexpr bool fits(std::string_view text) {
      if (!cleaningKeeps(text)) return false;
      std::size_t codePoints = 0;
      for (const char ch : text) codePoints += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      return codePoints <= maxCharacters;
    }

   private:
    // Not constexpr: reaching it makes the literal's constructor fail to compile.
    static void notShownText() {}

    std::string_view text_;
    friend class ShownText;
  };

  ShownText() = default;

  // Outside text made fit to show: cleaned (cleanOutsideText), then, when it is longer than
  // `maxCharacters` code points, cut where a user-perceived character ends (graphemeCut: never
  // between a letter and its marks, inside a syllable, a flag or a joined emoji) and ended
  // with "…".
  static ShownText clean(std::string_view outside);
  // An optional outside text, cleaned when present.
  template <typename Optional>
  requires std::same_as<Optional, std::optional<std::string>>
  static std::optional<ShownText> clean(const Optional& outside) {
    if (!outside) return std::nullopt;
    return clean(*outside);
  }

  // One of our own texts, written in the code.
  static ShownText literal(Literal text) { return ShownText(std::string(text.text_)); }

  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }

  // Read as the text it holds; only the factories above make one.
  operator const std::string&() const { return text_; }  // NOLINT: reading is free
  operator std::string_view() const { return text_; }    // NOLINT

  friend bool operator==(const ShownText&, const ShownText&) = default;
  friend std::strong_ordering operator<=>(const ShownText&, const ShownText&) = default;
  friend bool operator==(const ShownText& a, std::string_view b) { return a.text_ == b; }

 private:
  explicit ShownText(std::string text) : text_(std::move(text)) {}

  // The forms that keep the isolates they place, which `clean` would drop.
  friend ShownText numbered(const ShownText& text, std::size_t ordinal);
  friend ShownText namedTitle(const ShownText& name, const ShownText& label);

  std::string text_;
};

std::ostream& operator<<(std::ostream& out, const ShownText& text);

// Plain text joined with shown text: the result is a plain std::string again.
std::string operator+(std::string_view a, const ShownText& b);
std::string operator+(const ShownText& a, std::string_view b);
std::string operator+(const ShownText& a, const ShownText& b);

// The text of an optional shown text, or `fallback` when there is none.
inline std::string textOr(const std::optional<ShownText>& text, std::string_view fallback) {
  return text ? text->str() : std::string(fallback);
}

}  // namespace meterly

template <>
struct std::hash<meterly::ShownText> {
  std::size_t operator()(const meterly::ShownText& text) const noexcept {
    return std::hash<std::string_view>{}(text.view());
  }
};
