#include <gtest/gtest.h>

#include <cmath>

#include "core/util/Plausible.h"

namespace meterly {
namespace {

const Date kNow(1'740'823'200);

TEST(PlausibleTest, TheEdgesOfWhatAnyoneCouldMean) {
  constexpr double year = 365.25 * 86'400;
  const std::pair<double, bool> percents[] = {
      {0, true},      {100, true},         {-3, true},         {1000, true},
      {-1000, true},  {1000.01, false},    {-1000.01, false},  {1e308, false},
      {HUGE_VAL, false}, {-HUGE_VAL, false}, {std::nan(""), false},
  };
  for (const auto& [value, plausible] : percents) {
    EXPECT_EQ(Plausible::percent(value), plausible) << value;
  }
  EXPECT_EQ(Plausible::percent(std::optional<double>(1e308)), std::nullopt);
  EXPECT_EQ(Plausible::percent(std::optional<double>(62.5)), 62.5);

  const std::pair<Date, bool> dates[] = {
      {kNow, true},
      {kNow + 5 * year, true},
      {kNow - 5 * year, true},
      {kNow + 5 * year + 1, false},
      {kNow - 5 * year - 1, false},
      {kNow + 1e308, false},
      {Date(std::nan("")), false},
      {Date(HUGE_VAL), false},
  };
  for (const auto& [date, plausible] : dates) {
    EXPECT_EQ(Plausible::date(date, kNow), plausible) << date.seconds;
  }
  EXPECT_EQ(Plausible::date(std::optional<Date>(kNow + 1e308), kNow), std::nullopt);
  EXPECT_EQ(Plausible::date(std::optional<Date>(kNow + 60), kNow), kNow + 60);
  EXPECT_EQ(Plausible::date(std::nullopt, kNow), std::nullopt);

  EXPECT_TRUE(Plausible::windowSeconds(366 * 86'400.0));
  EXPECT_FALSE(Plausible::windowSeconds(366 * 86'400.0 + 1));
  EXPECT_FALSE(Plausible::windowSeconds(HUGE_VAL));
  EXPECT_FALSE(Plausible::windowSeconds(std::nan("")));
}

}  // namespace
}  // namespace meterly
