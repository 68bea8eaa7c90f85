#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace meterly::JsonText {

// The deepest nesting a document may have; no real one comes near it.
inline constexpr int maxDepth = 128;

// Parses text into JSON without throwing; absent on any error and for nesting deeper than
// maxDepth levels (copying, comparing or printing a value recurses once per level, so a deeper
// one could exhaust the stack).
std::optional<nlohmann::json> parse(std::string_view text);

}  // namespace meterly::JsonText
