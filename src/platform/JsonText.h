#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace meterly::JsonText {

// The deepest nesting a document may have; no real one comes near it.
inline constexpr int maxDepth = 128;

// Why a parse gave nothing.
enum class Failure { invalid, tooDeep, tooManyValues };

// The most values (scalars and containers alike) a document may hold. Each costs tens of bytes
// of memory and a fraction of a microsecond, whatever its size in the text ("{}" is two bytes);
// real documents hold a few thousand.
inline constexpr std::size_t maxValues = 1'000'000;

// Parses text into JSON without throwing, in one pass whose time grows linearly with the text;
// absent on any error, for more than maxDepth containers nested in one another (copying,
// comparing or printing a value recurses once per level, so a deeper one could exhaust the
// stack), and as soon as the document reaches more than `valueLimit` values. The limit can only
// be lowered: it never exceeds maxValues, so no parse is unbounded. `failure`, when given, tells
// why nothing came back.
std::optional<nlohmann::json> parse(std::string_view text, std::size_t valueLimit = maxValues,
                                    Failure* failure = nullptr);

}  // namespace meterly::JsonText
