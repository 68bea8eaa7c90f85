/*
 * Joins shown texts into one bounded item text, and appends item texts, copying a literal into an
 * owned string on the first append.
 */
#include "core/diagnosis/ItemText.h"

#include <ostream>

namespace meterly {

ItemText ItemText::list(const std::vector<ShownText>& parts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += parts[i].view();
  }
  return ShownText::clean(joined);
}

ItemText& ItemText::operator+=(const ItemText& more) {
  // A literal holds only a view, so it is copied before being extended.
  if (!text_) text_ = std::string(literal_);
  *text_ += more.view();
  return *this;
}

std::ostream& operator<<(std::ostream& out, const ItemText& text) { return out << text.view(); }

}  // namespace meterly
