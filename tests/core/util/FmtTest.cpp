#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "core/util/Fmt.h"
#include "support/ScopedTimeZone.h"

namespace meterly {
namespace {

const Date kNow(1'740'823'200);  // 2025-03-01T10:00:00Z, 18:00 in UTC+8

class FmtTest : public ::testing::Test {
  test::ScopedTimeZone zone_{"CST-8"};
};

TEST_F(FmtTest, WindowTitleFromLength) {
  const std::pair<std::optional<double>, const char*> cases[] = {
      {std::nullopt, "额度窗口"},
      {0, "额度窗口"},
      {-5, "额度窗口"},
      {std::nan(""), "额度窗口"},
      {18'060, "5 小时窗口"},
      {17'881, "5 小时窗口"},
      {18'200, "5 小时窗口"},  // through the hours rule
      {604'800 + 3'000, "每周"},
      {604'800 - 3'599, "每周"},
      {86'400, "每日"},
      {86'999, "每日"},
      {87'000, "1 天窗口"},
      {1'209'600, "14 天窗口"},
      {5'400, "2 小时窗口"},  // 1.5 hours rounds away from zero
      {45, "1 分钟窗口"},
      {30, "1 分钟窗口"},
      {20, "0 分钟窗口"},
      {366 * 86'400.0, "366 天窗口"},
      // Longer than any window: unknown, as a missing length.
      {366 * 86'400.0 + 1, "额度窗口"},
      {1e308, "额度窗口"},
      {HUGE_VAL, "额度窗口"},
  };
  for (const auto& [seconds, title] : cases) {
    EXPECT_EQ(Fmt::windowTitle(seconds), title) << seconds.value_or(-1);
  }
}

TEST_F(FmtTest, TokenCounts) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {-5, "-5"},
      {-5'000'000, "-5000000"},
      {1'000, "1.0K"},
      {1'260, "1.3K"},
      {1'250, "1.2K"},  // an exact tie rounds to even, as printf does
      {999'999, "1000.0K"},
      {1'000'000, "1.00M"},
      {3'400'000, "3.40M"},
      {1'000'000'000, "1.00B"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036.85B"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& [count, text] : cases) EXPECT_EQ(Fmt::tokens(count), text) << count;
}

TEST_F(FmtTest, ShorterFormsOfATokenCountStartWithTheFullOne) {
  using Forms = std::vector<std::string>;
  const std::pair<std::int64_t, Forms> cases[] = {
      {999, {"999"}},
      {-5, {"-5"}},
      {1'250, {"1.2K", "1K"}},
      {999'999, {"1000.0K", "1000K"}},
      {315'120'000, {"315.12M", "315.1M", "315M"}},
      {4'890'000'000, {"4.89B", "4.9B", "5B"}},
  };
  for (const auto& [count, forms] : cases) {
    EXPECT_EQ(Fmt::tokenForms(count), forms) << count;
    EXPECT_EQ(Fmt::tokenForms(count).front(), Fmt::tokens(count)) << count;
  }
}

TEST_F(FmtTest, ExpiryTextsForPlanAndTokenDates) {
  struct Case {
    double offset;
    bool isPlan;
    Fmt::ExpiryDisplay expected;
  };
  const Case cases[] = {
      {30, true, {"3/1 18:00", "剩 1 分钟", false, true}},
      {61 * 60, true, {"3/1 19:01", "剩 1 小时 1 分", false, true}},
      {60 * 60, true, {"3/1 19:00", "剩 1 小时", false, true}},
      {1'440 * 60, true, {"3/2 18:00", "剩 1 天", false, true}},
      {8 * 86'400, true, {"2025/03/09", "剩 8 天", false, false}},
      {172'800, true, {"2025/03/03", "剩 2 天", false, true}},
      {-172'799, true, {"2/27 18:00", "已过期", true, false}},
      {0, true, {"3/1 18:00", "已过期", true, false}},
      {2 * 3'600, false, {"今天 20:00", "剩 2 小时", false, false}},
      {30 * 60, false, {"今天 18:30", "剩 30 分钟", false, true}},
      {7 * 3'600, false, {"3/2 01:00", "剩 7 小时", false, false}},
      {-60, false, {"今天 17:59", "已过期", true, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fmt::expiry(kNow + c.offset, c.isPlan, kNow), c.expected)
        << c.offset << (c.isPlan ? " plan" : " token");
  }
}

TEST_F(FmtTest, ResetCountdowns) {
  const std::pair<double, const char*> cases[] = {
      {30, "1分钟后重置 · 18:00"},
      {90 * 60, "1小时30分后重置 · 19:30"},
      {120 * 60, "2小时0分后重置 · 20:00"},
      {86'399, "23小时59分后重置 · 17:59"},
      {86'400, "1天0小时后重置 · 3/2 18:00"},
      {2 * 86'400 + 5 * 3'600, "2天5小时后重置 · 3/3 23:00"},
      {0, "即将重置"},
      {-5, "即将重置"},
  };
  for (const auto& [offset, text] : cases) {
    EXPECT_EQ(Fmt::resetText(kNow + offset, kNow), text) << offset;
  }
}

TEST_F(FmtTest, RelativePastTexts) {
  const std::pair<double, const char*> cases[] = {
      {-3'600, "1 分钟前 · 3/1 19:00"},  // a future date counts as just now
      {0, "1 分钟前 · 3/1 18:00"},
      {3'599, "59 分钟前 · 3/1 17:00"},
      {3'600, "1.0 小时前 · 3/1 17:00"},
      {90 * 60, "1.5 小时前 · 3/1 16:30"},
      {3 * 86'400, "3.0 天前 · 2/26 18:00"},
  };
  for (const auto& [ago, text] : cases) {
    EXPECT_EQ(Fmt::relativePast(kNow - ago, kNow), text) << ago;
  }
}

TEST_F(FmtTest, HostileDatesNeverCrash) {
  for (double hostile : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300}) {
    const Date date(hostile);
    EXPECT_FALSE(Fmt::resetText(date, kNow).empty()) << hostile;
    EXPECT_FALSE(Fmt::relativePast(date, kNow).empty()) << hostile;
    EXPECT_FALSE(Fmt::expiry(date, true, kNow).remainingText.empty()) << hostile;
    EXPECT_FALSE(Fmt::expiry(date, false, kNow).dateText.empty()) << hostile;
    EXPECT_FALSE(Fmt::resetText(kNow, date).empty()) << hostile;
  }
  EXPECT_EQ(Fmt::expiry(Date(1e300), true, kNow).remainingText, "剩 6405119470038038 天");
  EXPECT_EQ(Fmt::resetText(Date(-HUGE_VAL), kNow), "即将重置");
}

// As printf prints it, except that a figure that reads as zero has no sign ("-0.0" would read as
// a loss where there is none).
TEST(FmtFixedTest, MatchesCPrintfInTheCLocale) {
  const double values[] = {0.0,   -0.0,    0.05,   0.15,  0.25,   1.25,   2.5,  12.5,  13.5,
                           42.25, 42.35,   99.95,  99.5,  -1.5,   1e15,   1e21, 1e300, -1e300,
                           5e-324, 123456789.987654321, std::numeric_limits<double>::max(),
                           HUGE_VAL, -HUGE_VAL, std::nan(""), -0.04, -0.004, -0.5, -5e-324,
                           -0.06};
  char printed[512];
  for (double value : values) {
    for (int decimals : {0, 1, 2}) {
      std::snprintf(printed, sizeof printed, "%.*f", decimals, value);
      std::string expected = printed;
      if (expected.starts_with('-') && expected.find_first_not_of("0.", 1) == std::string::npos) {
        expected.erase(0, 1);
      }
      EXPECT_EQ(Fmt::fixed(value, decimals), expected) << value << " with " << decimals;
    }
  }
  const std::pair<double, const char*> signs[] = {{-0.0, "0.0"}, {-0.04, "0.0"}, {-0.06, "-0.1"}};
  for (const auto& [value, text] : signs) EXPECT_EQ(Fmt::fixed(value, 1), text) << value;
}

// Money and credits: a figure with its unit, or unknown when no account could hold it.
TEST(FmtFixedTest, AmountsNoOneCouldMeanReadAsUnknown) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {23.351, "$23.35"},   {-0.004, "$0.00"},       {1e12, "$1000000000000.00"},
      {-1e12, "$-1000000000000.00"}, {1.0001e12, "—"}, {1.79e308, "—"},
      {-1.79e308, "—"},     {HUGE_VAL, "—"},         {std::nan(""), "—"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fmt::amount(c.value, 2, "$"), c.text) << c.value;
  EXPECT_EQ(Fmt::amount(125, 0), "125");
}

}  // namespace
}  // namespace meterly
