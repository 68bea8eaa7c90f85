#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>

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

TEST(PlausibleTest, AmountsAndBudgetsAnyoneCouldMean) {
  const std::pair<double, bool> amounts[] = {
      {0, true},         {-0.01, true},       {1e12, true},         {-1e12, true},
      {1e12 * 1.000001, false}, {-1.79e308, false}, {HUGE_VAL, false}, {std::nan(""), false},
  };
  for (const auto& [value, plausible] : amounts) {
    EXPECT_EQ(Plausible::amount(value), plausible) << value;
    EXPECT_EQ(Plausible::amount(std::optional<double>(value)).has_value(), plausible) << value;
  }
  const std::pair<double, bool> budgets[] = {
      {0.01, true}, {1, true}, {1e12, true}, {0.0099, false}, {1e-300, false}, {0, false},
      {-5, false},  {2e12, false}, {std::nan(""), false},
  };
  for (const auto& [value, plausible] : budgets) EXPECT_EQ(Plausible::budget(value), plausible) << value;
}

// A window's share is shown by what it is: a claimed figure within ±1000, a share worked out here
// from sensible amounts at any finite size, one worked out from an absurd amount never.
TEST(PlausibleTest, AWindowsShareIsShownByWhatItIs) {
  const struct {
    PercentBasis basis;
    double used;
    std::optional<double> shown;
  } cases[] = {
      {PercentBasis::claimed, 62.5, 62.5},
      {PercentBasis::claimed, 2335.1, std::nullopt},
      {PercentBasis::workedOut, 2335.1, 2335.1},
      {PercentBasis::workedOut, 1e16, 1e16},
      {PercentBasis::workedOut, -0.01, -0.01},
      {PercentBasis::workedOut, HUGE_VAL, std::nullopt},
      {PercentBasis::workedOut, std::nan(""), std::nullopt},
      {PercentBasis::absurdAmount, 50, std::nullopt},
  };
  for (const auto& c : cases) {
    QuotaWindow window;
    window.usedPercent = c.used;
    window.percentBasis = c.basis;
    EXPECT_EQ(Plausible::usedPercent(window), c.shown) << c.used << " " << static_cast<int>(c.basis);
  }
}

}  // namespace
}  // namespace meterly
