#include <gtest/gtest.h>

#include <cmath>

#include "core/util/CivilDays.h"
#include "core/util/DateUtil.h"
#include "support/ScopedTimeZone.h"

namespace meterly {
namespace {

constexpr double k2025_03_01_10h = 1'740'823'200;  // 2025-03-01T10:00:00Z
constexpr double k2025_01_01 = 1'735'689'600;      // 2025-01-01T00:00:00Z

// The day numbers of dates around the epoch, the skipped and kept leap days of 1900, 2000 and
// 1600, and the ends of the four-digit years; each date comes back from its number.
TEST(CivilDaysTest, NumbersDatesBothWays) {
  struct Case {
    CivilDays::YearMonthDay date;
    std::int64_t days;
  };
  const Case cases[] = {
      {{1970, 1, 1}, 0},         {{1969, 12, 31}, -1},        {{1900, 2, 28}, -25509},
      {{1900, 3, 1}, -25508},    {{2000, 2, 29}, 11016},      {{2000, 3, 1}, 11017},
      {{2026, 1, 5}, 20458},     {{1, 1, 1}, -719162},        {{9999, 12, 31}, 2932896},
      {{1600, 2, 29}, -135081},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CivilDays::fromCivil(c.date.year, c.date.month, c.date.day), c.days) << c.days;
    EXPECT_EQ(CivilDays::toCivil(c.days), c.date) << c.days;
  }
}

TEST(DateUtilTest, ParseISOAcceptsInternetDateTimes) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  const Case cases[] = {
      {"2025-03-01T10:00:00Z", k2025_03_01_10h},
      {"2025-03-01T10:00:00.123Z", k2025_03_01_10h + 0.123},
      {"2025-03-01T18:00:00.123456789+08:00", k2025_03_01_10h + 0.123456789},
      {"2025-03-01T18:00:00+08:00", k2025_03_01_10h},
      {"2025-03-01T18:00:00+0800", k2025_03_01_10h},
      {"2025-03-01T18:00:00+08", k2025_03_01_10h},
      {"2025-03-01T04:30:00-05:30", k2025_03_01_10h},
      {"2025-03-01t10:00:00z", k2025_03_01_10h},
      {"2024-02-29T00:00:00Z", 1'709'164'800},
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59Z", -1},
      // A point with digits elsewhere is dropped before a second reading.
      {"2025-03-01T10:00.5:00Z", k2025_03_01_10h},
      // Rejected.
      {"", std::nullopt},
      {"2025-03-01", std::nullopt},
      {"2025-03-01T10:00Z", std::nullopt},
      {"2025-03-01T10:00:00", std::nullopt},
      {"2025-03-01 10:00:00Z", std::nullopt},
      {"2025-13-01T10:00:00Z", std::nullopt},
      {"2025-02-29T10:00:00Z", std::nullopt},
      {"2025-03-00T10:00:00Z", std::nullopt},
      {"2025-03-01T24:00:00Z", std::nullopt},
      {"2025-03-01T10:60:00Z", std::nullopt},
      {"2025-03-01T10:00:60Z", std::nullopt},
      {"2025-03-01T10:00:00.Z", std::nullopt},
      {"2025-03-01T10:00:00+8:00", std::nullopt},
      {"2025-03-01T10:00:00+08:0", std::nullopt},
      {"2025-03-01T10:00:00+24:00", std::nullopt},
      {"2025-03-01T10:00:00Z ", std::nullopt},
      {" 2025-03-01T10:00:00Z", std::nullopt},
      {"+2025-03-01T10:00:00Z", std::nullopt},
      {"20250301T100000Z", std::nullopt},
      {"not a date", std::nullopt},
      {"1735689600", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto date = DateUtil::parseISO(std::string_view(c.text));
    if (!c.seconds) {
      EXPECT_EQ(date, std::nullopt) << c.text;
    } else {
      ASSERT_TRUE(date) << c.text;
      EXPECT_NEAR(date->seconds, *c.seconds, 1e-6) << c.text;
    }
  }
  EXPECT_EQ(DateUtil::parseISO(std::nullopt), std::nullopt);
}

TEST(DateUtilTest, ParseFlexibleReadsEveryTimeShape) {
  const Date newYear(k2025_01_01);
  struct Case {
    const char* json;
    std::optional<Date> expected;
  };
  const Case cases[] = {
      {"1735689600", newYear},
      {"1735689600000", newYear},
      {"1735689600.5", Date(k2025_01_01 + 0.5)},
      {"\"1735689600\"", newYear},
      {"\"1735689600000\"", newYear},
      {"\"2025-01-01T00:00:00Z\"", newYear},
      {"\"2025-01-01T08:00:00.000+08:00\"", newYear},
      {R"({"seconds": 1735689600, "nanos": 5})", newYear},
      {R"({"seconds": "1735689600"})", newYear},
      // Seconds of an object stay seconds, even when they look like milliseconds.
      {R"({"seconds": 1735689600000})", Date(1'735'689'600'000)},
      {"1000000000000", Date(1e12)},  // exactly 10^12 is still seconds
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"\"0\"", std::nullopt},
      {"\"-5\"", std::nullopt},
      {"\"soon\"", std::nullopt},
      {"\"\"", std::nullopt},
      {R"({"seconds": "0"})", std::nullopt},
      {R"({"seconds": -1})", std::nullopt},
      {R"({"nanos": 5})", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
      {"[1735689600]", std::nullopt},
      {"\"NaN\"", std::nullopt},
      {"\"inf\"", std::nullopt},
      {"1e300", Date(1e297)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateUtil::parseFlexible(Json::parse(c.json)), c.expected) << c.json;
  }
  EXPECT_EQ(DateUtil::parseFlexible(nullptr), std::nullopt);
}

TEST(DateUtilTest, MonthBoundsAreInUTC) {
  struct Case {
    const char* date;
    const char* start;
    const char* next;
  };
  const Case cases[] = {
      {"2025-01-31T23:30:00-05:00", "2025-02-01T00:00:00Z", "2025-03-01T00:00:00Z"},
      {"2025-12-15T00:00:00Z", "2025-12-01T00:00:00Z", "2026-01-01T00:00:00Z"},
      {"2024-02-29T23:59:59Z", "2024-02-01T00:00:00Z", "2024-03-01T00:00:00Z"},
      {"2025-03-01T00:00:00Z", "2025-03-01T00:00:00Z", "2025-04-01T00:00:00Z"},
      {"1969-12-31T12:00:00Z", "1969-12-01T00:00:00Z", "1970-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    const Date date = *DateUtil::parseISO(std::string_view(c.date));
    EXPECT_EQ(DateUtil::iso8601UTC(DateUtil::startOfMonthUTC(date)), c.start) << c.date;
    EXPECT_EQ(DateUtil::iso8601UTC(DateUtil::startOfNextMonthUTC(date)), c.next) << c.date;
  }
  // Dates without a calendar month come back unchanged.
  for (double hostile : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300}) {
    if (std::isnan(hostile)) {
      EXPECT_TRUE(std::isnan(DateUtil::startOfMonthUTC(Date(hostile)).seconds));
      EXPECT_TRUE(std::isnan(DateUtil::startOfNextMonthUTC(Date(hostile)).seconds));
    } else {
      EXPECT_EQ(DateUtil::startOfMonthUTC(Date(hostile)), Date(hostile));
      EXPECT_EQ(DateUtil::startOfNextMonthUTC(Date(hostile)), Date(hostile));
    }
  }
}

TEST(DateUtilTest, FormatsPatternsInTheRequestedZone) {
  test::ScopedTimeZone zone("CST-8");
  const Date date(k2025_03_01_10h + 5 * 60 + 7.9);  // 2025-03-01T10:05:07.9Z
  EXPECT_EQ(DateUtil::formatUTC(date, "yyyy/MM/dd HH:mm:ss"), "2025/03/01 10:05:07");
  EXPECT_EQ(DateUtil::formatLocal(date, "yyyy/MM/dd HH:mm:ss"), "2025/03/01 18:05:07");
  EXPECT_EQ(DateUtil::formatLocal(date, "M/d H:m:s"), "3/1 18:5:7");
  EXPECT_EQ(DateUtil::formatLocal(date, "yy-M"), "25-3");
  EXPECT_EQ(DateUtil::formatLocal(date, "'今天' HH:mm"), "今天 18:05");
  EXPECT_EQ(DateUtil::formatLocal(date, "今天 HH:mm 'o''clock' ''"), "今天 18:05 o'clock '");
  EXPECT_EQ(DateUtil::formatInZone(date, "M/d HH:mm", -5 * 3600), "3/1 05:05");
  EXPECT_EQ(DateUtil::formatInZone(date, "yyyy-MM-dd", 14 * 3600), "2025-03-02");
  EXPECT_EQ(DateUtil::iso8601UTC(date), "2025-03-01T10:05:07Z");
  EXPECT_EQ(DateUtil::iso8601UTC(Date(-0.5)), "1969-12-31T23:59:59Z");
}

TEST(DateUtilTest, HostileDatesFormatWithoutCrashing) {
  test::ScopedTimeZone zone("CST-8");
  for (double hostile : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 1.7e12 * 1000}) {
    EXPECT_FALSE(DateUtil::formatLocal(Date(hostile), "yyyy/MM/dd HH:mm").empty()) << hostile;
    EXPECT_FALSE(DateUtil::iso8601UTC(Date(hostile)).empty()) << hostile;
    EXPECT_FALSE(DateUtil::formatInZone(Date(hostile), "yyyy", 3600).empty()) << hostile;
    EXPECT_TRUE(DateUtil::isSameLocalDay(Date(hostile), Date(hostile))) << hostile;
  }
  // A far-future year keeps all its digits.
  EXPECT_EQ(DateUtil::iso8601UTC(Date(1'735'689'600'000)), "56971-10-25T00:00:00Z");
}

TEST(DateUtilTest, SameLocalDayFollowsTheLocalZone) {
  test::ScopedTimeZone zone("CST-8");
  const Date lastSecond = *DateUtil::parseISO(std::string_view("2025-03-01T15:59:59Z"));
  const Date midnight = lastSecond + 1;  // 00:00 on 2 March in UTC+8
  const Date morning = *DateUtil::parseISO(std::string_view("2025-02-28T16:00:00Z"));
  EXPECT_TRUE(DateUtil::isSameLocalDay(morning, lastSecond));
  EXPECT_FALSE(DateUtil::isSameLocalDay(lastSecond, midnight));
  {
    test::ScopedTimeZone utc("UTC0");
    EXPECT_TRUE(DateUtil::isSameLocalDay(lastSecond, midnight));
  }
}

}  // namespace
}  // namespace meterly
