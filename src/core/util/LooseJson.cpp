#include "core/util/LooseJson.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/ShownText.h"
#include "platform/JsonText.h"

namespace meterly {

namespace {

// Plain text of a double the way the platform prints a JSON number: whole values without a
// fraction ("1700000000"), others in the shortest form that reads back to the same value.
std::string doubleText(double value) {
  char buffer[64];
  std::to_chars_result result;
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e16) {
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  if (result.ec != std::errc()) return {};
  // Negative zero prints as "0".
  if (result.ptr - buffer == 2 && buffer[0] == '-' && buffer[1] == '0') return "0";
  return std::string(buffer, result.ptr);
}

}  // namespace

std::optional<double> textToDouble(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  double value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end()) return nullptr;
  return &*it;
}

const Json* memberObject(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

std::optional<bool> flag(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  return std::nullopt;
}

std::optional<std::string> str(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  switch (value->type()) {
    case Json::value_t::string: return value->get_ref<const Json::string_t&>();
    case Json::value_t::boolean: return value->get<bool>() ? "1" : "0";
    case Json::value_t::number_integer: return std::to_string(value->get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(value->get<std::uint64_t>());
    case Json::value_t::number_float: {
      std::string text = doubleText(value->get<double>());
      if (text.empty()) return std::nullopt;
      return text;
    }
    default: return std::nullopt;
  }
}

std::optional<ShownText> shownStr(const Json& object, std::string_view key) {
  const auto text = str(object, key);
  if (!text) return std::nullopt;
  return ShownText::clean(*text);
}

std::optional<double> num(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  switch (value->type()) {
    case Json::value_t::boolean: return value->get<bool>() ? 1.0 : 0.0;
    case Json::value_t::number_integer:
      return static_cast<double>(value->get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return static_cast<double>(value->get<std::uint64_t>());
    case Json::value_t::number_float: {
      double number = value->get<double>();
      if (!std::isfinite(number)) return std::nullopt;
      return number;
    }
    case Json::value_t::string:
      return textToDouble(value->get_ref<const Json::string_t&>());
    default: return std::nullopt;
  }
}

std::optional<Json> parseJson(std::string_view text) { return JsonText::parse(text); }

std::int64_t saturatingInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; every double below it converts without overflow.
  constexpr double limit = 9223372036854775808.0;
  if (value >= limit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

int saturatingInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(value);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace meterly
