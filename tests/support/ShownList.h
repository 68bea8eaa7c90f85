#pragma once

#include <string>
#include <vector>

#include "base/ShownText.h"

namespace meterly::test {

// A fixture's list of texts as shown texts.
inline std::vector<ShownText> shownList(const std::vector<std::string>& texts) {
  std::vector<ShownText> shown;
  shown.reserve(texts.size());
  for (const std::string& text : texts) shown.push_back(ShownText::clean(text));
  return shown;
}

}  // namespace meterly::test
