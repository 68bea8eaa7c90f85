#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace meterly::JsonText {

// The deepest nesting a document may have; no real one comes near it.
inline constexpr int maxDepth = 128;

// Why a parse gave nothing.
enum class Failure { invalid, tooDeep, tooManyValues };

// Parses text into JSON without throwing, in one pass whose time grows linearly with the text;
// absent on any error and for more than maxDepth containers nested in one another (copying,
// comparing or printing a value recurses once per level, so a deeper one could exhaust the
// stack).
std::optional<nlohmann::json> parse(std::string_view text);

// The same, also refusing a document of more than `maxValues` values (scalars and containers
// alike) as soon as it reaches that many: each value costs tens of bytes of memory and a
// fraction of a microsecond, whatever its size in the text. `failure`, when given, tells why
// nothing came back.
std::optional<nlohmann::json> parse(std::string_view text, std::size_t maxValues,
                                    Failure* failure = nullptr);

}  // namespace meterly::JsonText
