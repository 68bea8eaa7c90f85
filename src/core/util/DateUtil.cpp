/*
 * Reads and prints `Date` values, which hold seconds since 1970 as a double. Reading goes through
 * `parseInternetDateTime`: `parseISO` tries it with a fraction allowed, then once more with the
 * first point-and-digits run cut out. `parseFlexible` sends each JSON kind to `parseISO`, to
 * `epochDate` or to an object's "seconds". Printing breaks a clamped date into `Fields`, either
 * through `CivilDays` arithmetic in UTC or through `localtime_r`, and `formatFields` then expands
 * the pattern letters. The month-start helpers use the same UTC fields and rebuild day one with
 * `fromCivil`.
 */
#include "core/util/DateUtil.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#include "core/util/CivilDays.h"

namespace meterly::DateUtil {

namespace {

// Dates further than this from 1970 (about 31 million years) are clamped before they are broken
// into calendar fields, so the year always fits an int; NaN is taken as 1970.
constexpr double kCalendarLimitSeconds = 1e15;

// NaN becomes 0, so it prints as 1970. Values beyond ±1e15 are pinned to the bound, which keeps
// `utcFields`' int64 cast and the year in range.
double clampedSeconds(Date date) {
  double s = date.seconds;
  if (std::isnan(s)) return 0;
  if (s > kCalendarLimitSeconds) return kCalendarLimitSeconds;
  if (s < -kCalendarLimitSeconds) return -kCalendarLimitSeconds;
  return s;
}

using CivilDays::fromCivil;

bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, or `days[m - 1]` reads out of bounds. `parseInternetDateTime` checks the
// month before it calls this.
unsigned daysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

struct Fields {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Division in C++ truncates toward zero, so a negative total leaves a negative remainder, and it
// is moved into the day before. For -1 s: days 0, rest -1, which becomes rest 86399 and days -1,
// giving 1969-12-31 23:59:59. The fraction is floored, not rounded.
Fields utcFields(double seconds) {
  const double whole = std::floor(seconds);
  const auto total = static_cast<std::int64_t>(whole);
  std::int64_t days = total / 86400;
  std::int64_t rest = total % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  const CivilDays::YearMonthDay civil = CivilDays::toCivil(days);
  return {civil.year, static_cast<int>(civil.month), static_cast<int>(civil.day),
          static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60),
          static_cast<int>(rest % 60)};
}

// When `localtime_r` fails, the fields come from UTC instead. Sub-second parts are dropped by the
// floor.
Fields localFields(Date date) {
  const double seconds = clampedSeconds(date);
  const auto t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return utcFields(seconds);
  return {static_cast<std::int64_t>(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
          tm.tm_min, tm.tm_sec};
}

// Taking the magnitude as `-(value + 1) + 1ULL` avoids overflow on INT64_MIN. `width` pads the
// digits only, so -5 at width 3 is "-005".
void appendNumber(std::string& out, std::int64_t value, std::size_t width) {
  std::string digits = std::to_string(value < 0 ? -(value + 1) + 1ULL : value + 0ULL);
  if (value < 0) out += '-';
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

// A run of one letter picks the field, and its length is the minimum width: "M/d" of March 2 is
// "3/2" and "MM" is "03". Quoted text is copied byte by byte, so UTF-8 such as '今天' passes
// through. An unclosed quote runs to the end of the pattern.
std::string formatFields(const Fields& f, std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 8);
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\'') {
      // Quoted literal text; two quotes stand for one.
      std::size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '\'') {
        out += '\'';
        i = j + 1;
        continue;
      }
      while (j < pattern.size()) {
        if (pattern[j] == '\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            out += '\'';
            j += 2;
            continue;
          }
          break;
        }
        out += pattern[j++];
      }
      i = j + 1;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    switch (c) {
      case 'y':
        if (run == 2) {
          // Keeps negative years in 0 to 99: year -5 gives -5 % 100 = -5, then +100 and % 100
          // gives 95.
          appendNumber(out, (f.year % 100 + 100) % 100, 2);
        } else {
          // Any run other than two prints the full year, padded to the run: "y" and "yyyy" both
          // give "2026".
          appendNumber(out, f.year, run);
        }
        break;
      case 'M': appendNumber(out, f.month, run); break;
      case 'd': appendNumber(out, f.day, run); break;
      case 'H': appendNumber(out, f.hour, run); break;
      case 'm': appendNumber(out, f.minute, run); break;
      case 's': appendNumber(out, f.second, run); break;
      default: out.append(run, c); break;
    }
    i += run;
  }
  return out;
}

// Reads exactly `count` ASCII digits. `value` is left unchanged on failure, and text too short for
// them fails.
bool digitsAt(std::string_view s, std::size_t pos, std::size_t count, int& value) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const char c = s[pos + k];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Internet date-time: yyyy-MM-ddTHH:mm:ss, optional fraction (any number of digits) when
// allowed, then Z or a numeric offset (+08:00, +0800, +08).
std::optional<Date> parseInternetDateTime(std::string_view s, bool allowFraction) {
  // The check of 20 characters covers the 19 fixed ones plus at least one zone character. Seconds
  // of 60 are refused, and so is a day past the month's end, such as Feb 29 of 2025.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digitsAt(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digitsAt(s, 5, 2, month) ||
      s[7] != '-' || !digitsAt(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
      !digitsAt(s, 11, 2, hour) || s[13] != ':' || !digitsAt(s, 14, 2, minute) ||
      s[16] != ':' || !digitsAt(s, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  double fraction = 0;
  // Digits add ever smaller decimal places. A point with no digit after it is refused, and a
  // fraction at all is refused unless allowed.
  if (pos < s.size() && s[pos] == '.') {
    if (!allowFraction) return std::nullopt;
    ++pos;
    double scale = 0.1;
    const std::size_t start = pos;
    while (pos < s.size() && isDigit(s[pos])) {
      fraction += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  // A zone is required: text that ends after the seconds or fraction is absent.
  if (pos >= s.size()) return std::nullopt;
  int offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    const int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    if (!digitsAt(s, pos, 2, oh)) return std::nullopt;
    pos += 2;
    // After the hours, any further text must be two minute digits, with an optional colon before
    // them. So "+08", "+0800" and "+08:00" are accepted, but "+8" is not.
    if (pos < s.size()) {
      if (s[pos] == ':') ++pos;
      if (!digitsAt(s, pos, 2, om)) return std::nullopt;
      pos += 2;
    }
    if (oh > 23 || om > 59) return std::nullopt;
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  const std::int64_t days =
      fromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is subtracted: 1970-01-02T00:00:00+01:00 gives 86400 - 3600 = 82800.
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
  return Date(static_cast<double>(seconds) + fraction);
}

// Epoch time: values above 10^12 are milliseconds.
std::optional<Date> epochDate(double value) {
  // `!(value > 0)` also catches NaN. 1.7e12 is read as milliseconds and gives 1.7e9 seconds.
  if (!(value > 0)) return std::nullopt;
  if (value > 1e12) return Date(value / 1000);
  return Date(value);
}

}  // namespace

std::optional<Date> parseISO(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  const std::string_view s = *text;
  if (auto date = parseInternetDateTime(s, true)) return date;
  // Drop the first run of a point and digits, then read without fraction.
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '.' && isDigit(s[i + 1])) {
      std::size_t end = i + 1;
      while (end < s.size() && isDigit(s[end])) ++end;
      std::string rest(s.substr(0, i));
      rest += s.substr(end);
      return parseInternetDateTime(rest, false);
    }
  }
  return std::nullopt;
}

std::optional<Date> parseFlexible(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // Text is tried as ISO first and only then as a number, so "1700000000" reaches `epochDate`.
  if (value->is_string()) {
    const auto& text = value->get_ref<const Json::string_t&>();
    if (auto date = parseISO(text)) return date;
    if (auto number = textToDouble(text)) return epochDate(*number);
    return std::nullopt;
  }
  if (value->is_number()) {
    const double number = value->get<double>();
    // Infinity and NaN are refused before `epochDate`.
    if (!std::isfinite(number)) return std::nullopt;
    return epochDate(number);
  }
  if (value->is_object()) {
    // Taken as seconds even when large: such objects never carry milliseconds here.
    const auto seconds = num(*value, "seconds");
    if (seconds && *seconds > 0) return Date(*seconds);
    return std::nullopt;
  }
  // Booleans, arrays and null give absent.
  return std::nullopt;
}

Date startOfMonthUTC(Date date) {
  // Non-finite dates or dates beyond the calendar limit come back unchanged. Otherwise
  // 2026-01-05T08:30Z gives 2026-01-01T00:00Z.
  if (!std::isfinite(date.seconds) || std::fabs(date.seconds) > kCalendarLimitSeconds) return date;
  const Fields f = utcFields(date.seconds);
  return Date(static_cast<double>(fromCivil(f.year, static_cast<unsigned>(f.month), 1)) *
              86400);
}

Date startOfNextMonthUTC(Date date) {
  if (!std::isfinite(date.seconds) || std::fabs(date.seconds) > kCalendarLimitSeconds) return date;
  const Fields f = utcFields(date.seconds);
  std::int64_t year = f.year;
  unsigned month = static_cast<unsigned>(f.month) + 1;
  // December rolls into January of the next year: 2025-12-10 gives 2026-01-01.
  if (month > 12) {
    month = 1;
    ++year;
  }
  return Date(static_cast<double>(fromCivil(year, month, 1)) * 86400);
}

std::string formatLocal(Date date, std::string_view pattern) {
  return formatFields(localFields(date), pattern);
}

std::string formatUTC(Date date, std::string_view pattern) {
  return formatFields(utcFields(clampedSeconds(date)), pattern);
}

std::string formatInZone(Date date, std::string_view pattern, int utcOffsetSeconds) {
  // The offset shifts the seconds before the UTC breakdown. With 28800, 00:00Z prints as 08:00.
  return formatFields(utcFields(clampedSeconds(date) + utcOffsetSeconds), pattern);
}

// Fractions are floored away, so 0.9 s prints as second 0.
std::string iso8601UTC(Date date) { return formatUTC(date, "yyyy-MM-dd'T'HH:mm:ss'Z'"); }

bool isSameLocalDay(Date a, Date b) {
  const Fields fa = localFields(a);
  const Fields fb = localFields(b);
  // Comparing the local fields means that the local zone, with any daylight saving, decides where
  // a day ends.
  return fa.year == fb.year && fa.month == fb.month && fa.day == fb.day;
}

}  // namespace meterly::DateUtil
