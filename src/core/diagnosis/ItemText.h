#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ShownText.h"

namespace meterly {

// A text of a report item: its title, value, summary or advice. It is made only of our own
// sentences, written in the code, and of shown texts, each at most ShownText::maxCharacters
// long; a std::string cannot become one. So an item's text is as long as the few pieces the code
// joins, however long a name was in a local file, a session log or a tool's output.
class ItemText {
 public:
  ItemText() = default;

  // One of our own sentences, written in the code and checked as a ShownText literal is when
  // the code is compiled.
  template <std::size_t N>
  consteval ItemText(const char (&text)[N])  // NOLINT: made from a literal on purpose
      : literal_(text, N - 1) {
    if (!ShownText::Literal::fits(literal_)) notShownText();
  }

  ItemText(const ShownText& text) : text_(text.str()) {}  // NOLINT: shown text is bounded

  // A list of shown texts joined with `separator`, as one shown text: a list from outside has
  // no bound of its own, so the whole is bounded as one shown text is.
  static ItemText list(const std::vector<ShownText>& parts, std::string_view separator);

  std::string_view view() const { return text_ ? std::string_view(*text_) : literal_; }
  std::string str() const { return std::string(view()); }
  bool empty() const { return view().empty(); }
  std::size_t size() const { return view().size(); }

  ItemText& operator+=(const ItemText& more);
  friend ItemText operator+(ItemText a, const ItemText& b) { return a += b; }

  friend bool operator==(const ItemText& a, const ItemText& b) { return a.view() == b.view(); }
  friend bool operator==(const ItemText& a, const char* b) { return a.view() == b; }
  friend bool operator==(const ItemText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const ItemText& a, std::string_view b) { return a.view() == b; }

 private:
  // Not constexpr: reaching it makes the literal's constructor fail to compile.
  static void notShownText() {}

  std::string_view literal_;
  std::optional<std::string> text_;  // set once the text is not a single literal
};

std::ostream& operator<<(std::ostream& out, const ItemText& text);

}  // namespace meterly
