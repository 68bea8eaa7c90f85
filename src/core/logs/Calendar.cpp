/*
 * Turns instants into calendar fields and back, either by plain day arithmetic for a fixed UTC
 * offset or through the C library's localtime_r and mktime for the local zone. components is the
 * base: startOfDay, addingDays and dayDifference split their input with it and rebuild through
 * date or through CivilDays day numbers, and format prints its fields. Both directions count days
 * from 1970-01-01 and floor their divisions, so negative instants land on the day before.
 */
#include "core/logs/Calendar.h"

#include <cerrno>
#include <cmath>
#include <ctime>

#include "core/util/CivilDays.h"

namespace meterly {

namespace {

using CivilDays::fromCivil;

// The date `days` after 1970-01-01 into the calendar's fields.
void civilFromDays(long long days, int& y, int& m, int& d) {
  const CivilDays::YearMonthDay civil = CivilDays::toCivil(days);
  y = static_cast<int>(civil.year);
  m = static_cast<int>(civil.month);
  d = static_cast<int>(civil.day);
}

constexpr double kLimit = 1e13;  // beyond ±300,000 years nothing is computed

}  // namespace

Calendar::Components Calendar::components(Date date) const {
  Components c;
  // Non-finite or far-out seconds yield the default components (1970-01-01 00:00) instead of
  // overflowing the integer cast.
  if (!std::isfinite(date.seconds) || std::fabs(date.seconds) > kLimit) return c;
  // Flooring keeps the fraction in [0, 1) even before the epoch: -1.25 gives whole -2 and fraction
  // 0.75.
  const double whole = std::floor(date.seconds);
  const double fraction = date.seconds - whole;
  long long t = static_cast<long long>(whole);
  if (utcOffsetSeconds) {
    t += *utcOffsetSeconds;
    // Floor division: t = -1 gives days -1 and rest 86399, which is 23:59:59 on 1969-12-31.
    long long days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    long long rest = t - days * 86400;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>(rest % 3600 / 60);
    c.second = static_cast<double>(rest % 60) + fraction;
    // days % 7 lies in -6..6, so adding 11 keeps the sum positive: days 0 gives 4 and days -1
    // gives 3.
    c.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    return c;
  }
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // A failed conversion leaves the default components.
  if (!localtime_r(&tt, &tm)) return c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec + fraction;
  c.weekday = tm.tm_wday;
  return c;
}

std::optional<Date> Calendar::date(int year, int month, int day, int hour, int minute) const {
  // Normalise the month first so the day count is exact.
  long long y = year;
  long long m0 = static_cast<long long>(month) - 1;
  // Floor-divides month - 1 by 12 into the year: month 0 gives the previous December, month 14
  // gives the next February.
  y += m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
  m0 = ((m0 % 12) + 12) % 12;
  // Days past the month's end count on from its first day, so day 32 of January is February 1.
  const long long days = fromCivil(y, static_cast<unsigned>(m0 + 1), 1) + (day - 1);
  const long long wall = days * 86400 + static_cast<long long>(hour) * 3600 + minute * 60LL;
  // With a fixed offset, the wall-clock seconds minus the offset are the instant.
  if (utcOffsetSeconds) return Date(static_cast<double>(wall - *utcOffsetSeconds));
  int cy = 0, cm = 0, cd = 0;
  // The local-zone path splits the wall time back into in-range fields before handing them to
  // mktime.
  const long long dayIndex = wall >= 0 ? wall / 86400 : -((-wall + 86399) / 86400);
  civilFromDays(dayIndex, cy, cm, cd);
  const long long rest = wall - dayIndex * 86400;
  std::tm tm{};
  tm.tm_year = cy - 1900;
  tm.tm_mon = cm - 1;
  tm.tm_mday = cd;
  tm.tm_hour = static_cast<int>(rest / 3600);
  tm.tm_min = static_cast<int>(rest % 3600 / 60);
  tm.tm_sec = 0;
  // A negative tm_isdst lets mktime decide whether daylight saving applies.
  tm.tm_isdst = -1;
  // errno is cleared because -1 is also a real result, one second before the epoch; only -1 with
  // errno set is taken as failure.
  errno = 0;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
  return Date(static_cast<double>(t));
}

Date Calendar::startOfDay(Date date) const {
  const Components c = components(date);
  if (auto start = this->date(c.year, c.month, c.day)) {
    // A zone whose clock skips midnight starts the day at the first instant that exists.
    return *start;
  }
  // Falls back to the start of the UTC day by flooring to whole days.
  return Date(std::floor(date.seconds / 86400) * 86400);
}

std::optional<Date> Calendar::addingDays(Date date, int days) const {
  const Components c = components(date);
  // The date is rebuilt to the minute, then whole seconds and the original fraction are added
  // back, so 10:15:42.5 plus one day is 10:15:42.5 the next day.
  const double whole = std::floor(c.second);
  auto result = this->date(c.year, c.month, c.day + days, c.hour, c.minute);
  if (!result) return std::nullopt;
  return *result + whole + (date.seconds - std::floor(date.seconds));
}

std::optional<int> Calendar::dayDifference(Date from, Date to) const {
  const Components a = components(from);
  const Components b = components(to);
  // Day numbers are taken in the calendar's own zone, so the difference counts midnights crossed,
  // not 24-hour periods.
  const long long da = fromCivil(a.year, static_cast<unsigned>(a.month),
                                     static_cast<unsigned>(a.day));
  const long long db = fromCivil(b.year, static_cast<unsigned>(b.month),
                                     static_cast<unsigned>(b.day));
  return static_cast<int>(db - da);
}

std::string Calendar::format(Date date, std::string_view pattern) const {
  static constexpr const char* kWeekdays[] = {"周日", "周一", "周二", "周三",
                                              "周四", "周五", "周六"};
  const Components c = components(date);
  std::string out;
  std::size_t i = 0;
  // Pads with leading zeros up to the run length but never truncates: yyyy with year 12345 prints
  // all five digits.
  auto number = [&out](long long v, std::size_t width) {
    std::string s = std::to_string(v);
    if (s.size() < width) out.append(width - s.size(), '0');
    out += s;
  };
  while (i < pattern.size()) {
    const char ch = pattern[i];
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == ch) ++run;
    switch (ch) {
      // yy prints the year modulo 100, so 2024 gives 24; any other run prints the full year.
      case 'y': number(run == 2 ? c.year % 100 : c.year, run); break;
      case 'M': number(c.month, run); break;
      case 'd': number(c.day, run); break;
      case 'H': number(c.hour, run); break;
      case 'm': number(c.minute, run); break;
      case 's': number(static_cast<long long>(std::floor(c.second)), run); break;
      // The weekday is wrapped into 0..6 before indexing, and the run length of E does not matter.
      case 'E': out += kWeekdays[((c.weekday % 7) + 7) % 7]; break;
      // Any other character is copied as often as it repeats.
      default: out.append(run, ch); break;
    }
    i += run;
  }
  return out;
}

}  // namespace meterly
