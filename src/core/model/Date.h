#pragma once

#include <compare>
#include <functional>

namespace meterly {

// A point in time: seconds since 1970-01-01T00:00:00Z as a double, so far-future dates fit.
struct Date {
  double seconds = 0;

  constexpr Date() = default;
  constexpr explicit Date(double secondsSince1970) : seconds(secondsSince1970) {}

  static Date now();

  constexpr auto operator<=>(const Date&) const = default;
  constexpr Date operator+(double delta) const { return Date(seconds + delta); }
  constexpr Date operator-(double delta) const { return Date(seconds - delta); }
  // The interval between two dates in seconds (positive when *this is later).
  constexpr double operator-(const Date& other) const { return seconds - other.seconds; }
};

}  // namespace meterly

template <>
struct std::hash<meterly::Date> {
  std::size_t operator()(const meterly::Date& date) const noexcept {
    return std::hash<double>{}(date.seconds);
  }
};
