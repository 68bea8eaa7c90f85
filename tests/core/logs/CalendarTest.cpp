/*
 * Checks Calendar with a fixed UTC+8 offset and with UTC: formatting patterns including the local
 * weekday, local start of day, day difference across local midnight, and adding days in
 * 86400-second steps.
 */
#include "core/logs/Calendar.h"

#include <gtest/gtest.h>

namespace meterly {
namespace {

TEST(CalendarTest, FixedOffsetDaysAndFormats) {
  const Calendar shanghai = Calendar::fixed(8 * 3600);
  const Date d(1767598200);  // 2026-01-05T07:30:00Z = 15:30 in UTC+8, a Monday
  EXPECT_EQ(shanghai.format(d, "yyyy-MM-dd HH:mm"), "2026-01-05 15:30");
  EXPECT_EQ(shanghai.format(d, "M月d日 (EEE)"), "1月5日 (周一)");
  EXPECT_EQ(shanghai.startOfDay(d).seconds, 1767542400.0);  // 2026-01-04T16:00:00Z
  EXPECT_EQ(Calendar::utc().format(d, "M/d HH"), "1/5 07");
  // One second before local midnight falls on the previous local day, so the difference is one.
  EXPECT_EQ(shanghai.dayDifference(Date(1767542400 - 1), d), 1);
  EXPECT_EQ(shanghai.addingDays(d, -5)->seconds, d.seconds - 5 * 86400);
}

}  // namespace
}  // namespace meterly
