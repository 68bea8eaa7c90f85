#pragma once

#include <string_view>

namespace meterly::AntigravityText {

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace meterly::AntigravityText
