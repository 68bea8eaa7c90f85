#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/Date.h"

namespace meterly {

// A Gregorian calendar in one time zone: the process's local zone (the default, "the current
// calendar"), or a fixed offset from UTC such as UTC itself. Local-zone answers follow the
// system's time-zone rules, so days with a clock change have 23 or 25 hours.
struct Calendar {
  std::optional<int> utcOffsetSeconds;  // absent: the local time zone

  static Calendar current() { return {}; }
  static Calendar utc() { return Calendar{0}; }
  static Calendar fixed(int offsetSeconds) { return Calendar{offsetSeconds}; }

  struct Components {
    int year = 1970;
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int hour = 0;     // 0 to 23
    int minute = 0;
    double second = 0;
    int weekday = 5;  // 0 = Sunday ... 6 = Saturday

    bool operator==(const Components&) const = default;
  };

  Components components(Date date) const;
  // The first instant of the calendar day that holds `date`.
  Date startOfDay(Date date) const;
  // The instant the clock of the given day shows hour:00 (the next existing instant when that
  // hour is skipped by a clock change); day, month and hour may lie outside their ranges and are
  // carried over. Absent when the calendar cannot compute it.
  std::optional<Date> date(int year, int month, int day, int hour = 0, int minute = 0) const;
  // The same clock time `days` calendar days later (or earlier).
  std::optional<Date> addingDays(Date date, int days) const;
  // The number of calendar days from the day of `from` to the day of `to`.
  std::optional<int> dayDifference(Date from, Date to) const;
  // Formats with the usual pattern letters: yyyy, MM/M, dd/d, HH/H, mm, ss, and EEE for the
  // short Chinese week day ("周一"); other characters are copied.
  std::string format(Date date, std::string_view pattern) const;
};

}  // namespace meterly
