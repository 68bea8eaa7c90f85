/*
 * Parses single values out of log text: the last component of a path, a number written as text,
 * and a 64-bit count from a loose number. It also gives saturating addition and subtraction, which
 * pin to the 64-bit limits instead of wrapping.
 */
#include "core/logs/LogValues.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/Whitespace.h"

namespace meterly::SessionLogParser {

std::optional<std::string_view> lastPathComponent(std::string_view path) {
  path = trimWhitespaceView(path);
  std::size_t end = path.size();
  while (end > 0) {
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    if (end == 0) break;
    std::size_t begin = end;
    while (begin > 0 && path[begin - 1] != '/' && path[begin - 1] != '\\') --begin;
    return path.substr(begin, end - begin);
  }
  return std::nullopt;
}

std::optional<double> textNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  if (body.front() == '+') {
    body.remove_prefix(1);
    // from_chars takes no '+' sign, so one leading '+' is removed here; "+-1" and "++1" stay
    // rejected.
    if (body.empty() || body.front() == '-' || body.front() == '+') return std::nullopt;
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // The whole body must be consumed and the value must be finite: "12abc", "1e400" (out of range)
  // and "inf" all give nothing.
  if (ec != std::errc() || ptr != body.data() + body.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::int64_t countOf(std::optional<double> value) {
  if (!value || std::isnan(*value)) return 0;
  const double v = std::trunc(*value);
  // The bound is 2^63. For example, 3.9 gives 3, -2.5 gives -2, and infinities land at the limits.
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::int64_t satAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    // Overflow can only go in the direction of b's sign.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

std::int64_t satSub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) {
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

}  // namespace meterly::SessionLogParser
