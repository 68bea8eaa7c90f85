#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/ShownText.h"

namespace meterly {

using Json = nlohmann::json;

// Loose readers of outside JSON objects: a field read as text or number whether the service sent
// a number or a string. A value that is not an object, or a missing key, reads as absent.
//
// str: a string as is; a number or boolean as its plain text ("42", "1.5", true gives "1").
std::optional<std::string> str(const Json& object, std::string_view key);
// shownStr: str as text to show, made a ShownText where it enters: cleaned (one line, no control
// characters, valid UTF-8) and bounded in length. Values used as they are (tokens, keys,
// identifiers, URLs, cursors) are read with str, so that a broken one is refused rather than
// altered.
std::optional<ShownText> shownStr(const Json& object, std::string_view key);
// num: a number or boolean as a double; a string that converts whole (no blanks) to a finite
// double. NaN and infinities are rejected.
std::optional<double> num(const Json& object, std::string_view key);

// The whole text as a finite double, as `num` reads strings: no surrounding blanks, an optional
// leading "+", independent of the C locale; NaN, infinities and overflow give absent.
std::optional<double> textToDouble(std::string_view text);

// The member at `key` of an object, or nullptr (never throws).
const Json* member(const Json& object, std::string_view key);
// The member at `key` when it is itself an object, else nullptr.
const Json* memberObject(const Json& object, std::string_view key);

// flag: a JSON boolean, or a number taken as true when it is not zero; anything else (a string
// included) reads as absent.
std::optional<bool> flag(const Json& object, std::string_view key);

// Parses text into JSON without throwing; absent on any error, for nesting deeper than 128
// levels (no real document nests that deep, and deeper values would recurse when copied) and for
// a document of more than a million values (JsonText::maxValues: each costs memory however short
// its text), so outside text never costs more than that.
std::optional<Json> parseJson(std::string_view text);

// Saturating conversions of outside doubles: NaN gives 0, out-of-range values the nearest limit.
std::int64_t saturatingInt64(double value);
int saturatingInt(double value);
// a + b, or the nearest limit when the sum overflows.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

}  // namespace meterly
