#pragma once

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/model/Date.h"

namespace meterly::test {

// The Date of a UTC calendar time.
constexpr Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                   double second = 0) {
  using namespace std::chrono;
  const sys_days days{year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                     std::chrono::day{day}}};
  return Date(static_cast<double>(days.time_since_epoch().count()) * 86400.0 + hour * 3600.0 +
              minute * 60.0 + second);
}

// The Date of "YYYY-MM-DDTHH:MM:SSZ" (fractions allowed, "Z" only): test fixtures only.
inline Date utc(std::string_view iso) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0;
  const std::string text(iso);
  if (text.empty() || text.back() != 'Z' ||
      std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lfZ", &year, &month, &day, &hour, &minute,
                  &second) != 6) {
    throw std::invalid_argument("not a UTC time: " + text);
  }
  return utc(year, static_cast<unsigned>(month), static_cast<unsigned>(day), hour, minute, second);
}

// A fixed "now" to pass to code under test, with dates around it.
//
//   FixedClock clock("2025-03-14T12:00:00Z");
//   auto snapshot = parse(json, clock.now);
//   EXPECT_EQ(snapshot.windows[0].resetsAt, clock.in(5 * kHour));
struct FixedClock {
  Date now;

  constexpr explicit FixedClock(Date date) : now(date) {}
  explicit FixedClock(std::string_view iso) : now(utc(iso)) {}

  constexpr Date in(double seconds) const { return now + seconds; }
  constexpr Date ago(double seconds) const { return now - seconds; }
  constexpr void advance(double seconds) { now = now + seconds; }
};

// Interval lengths in seconds: clock.in(5 * kHour).
inline constexpr double kMinute = 60;
inline constexpr double kHour = 3600;
inline constexpr double kDay = 86400;

}  // namespace meterly::test
