/*
 * Checks how a parsed usage answer becomes quota windows, how a membership end date is picked from
 * such an answer, and how planHeadline names a plan from credential fields. The rows helper
 * flattens each QuotaWindow to title, used percent and reset seconds so whole expected lists
 * compare at once, and it fails any window that carries a note.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/util/DateUtil.h"
#include "providers/claude/ClaudeProvider.h"

namespace meterly {
namespace {

// A window as the tests compare it: title, used percent and reset time.
struct Row {
  std::string title;
  double used;
  // Reset time in seconds, or nullopt when the window gives none.
  std::optional<double> resetsAt;

  // Defaulted equality compares the doubles exactly, so expected values must be exactly what the
  // parser produces.
  bool operator==(const Row&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Row& row) {
    out << row.title << " " << row.used << " ";
    // A missing reset prints as "-" so failure output tells it apart from a reset at zero.
    return row.resetsAt ? out << row.resetsAt.value() : out << "-";
  }
};

// Parses the answer text and converts each window; a window with a note fails the test here, as no
// case expects one.
std::vector<Row> rows(const std::string& answer) {
  std::vector<Row> result;
  for (const QuotaWindow& window : ClaudeProvider::parseOAuthUsage(Json::parse(answer))) {
    EXPECT_FALSE(window.note);
    result.push_back({window.title, window.usedPercent,
                      window.resetsAt ? std::optional<double>(window.resetsAt->seconds)
                                      : std::nullopt});
  }
  return result;
}

// Reference instant the ISO reset texts below are measured against; 18000 seconds is five hours.
constexpr double t0 = 1767225600;  // 2026-01-01T00:00:00Z

// Known window keys come out in a fixed order whatever their order in the answer; null members, an
// unknown null key and a disabled extra_usage give nothing. Fractional seconds with +00:00 five
// hours on give t0 + 18000, and eight o'clock at +08:00 is moved back by the offset onto t0.
TEST(ClaudeUsageParsing, ARealisticAnswerGivesTheWindowsInTheirOrder) {
  const std::string answer = R"({
    "seven_day_sonnet": {"utilization": 3, "resets_at": "2026-01-01T00:00:00Z"},
    "five_hour": {"utilization": 37.0, "resets_at": "2026-01-01T05:00:00.000+00:00"},
    "seven_day": {"utilization": 12, "resets_at": "2026-01-01T08:00:00+08:00"},
    "seven_day_oauth_apps": null,
    "seven_day_opus": null,
    "iguana_necktie": null,
    "extra_usage": {"is_enabled": false, "monthly_limit": null, "used_credits": null,
                    "utilization": null}
  })";
  EXPECT_EQ(rows(answer), (std::vector<Row>{
                              {"5 小时窗口", 37, t0 + 18000},
                              {"每周 · 全部模型", 12, t0},
                              {"每周 · Sonnet", 3, t0},
                          }));
}

// A member counts as a window only when it is an object whose utilization is a number or text that
// is wholly a number; values under 0 or over 100 are kept as sent, and resets_at is read only from
// ISO text with a time, never from a number or a bare date.
TEST(ClaudeUsageParsing, EdgeCases) {
  struct Case {
    const char* name;
    const char* answer;
    std::vector<Row> expected;
  };
  // extra_usage is placed after every other window, never gets a reset time, and appears only when
  // is_enabled is the boolean true or the number 1 and utilization is readable; text "true" and 0
  // do not enable it.
  const std::vector<Case> cases = {
      {"further window keys follow the five in key order",
       R"({"zeta": {"utilization": 1}, "five_hour": {"utilization": 2},
           "alpha": {"utilization": 3, "resets_at": "2026-01-01T00:00:00Z"},
           "seven_day_opus": {"utilization": 4}})",
       {{"5 小时窗口", 2, {}}, {"每周 · Opus", 4, {}}, {"alpha", 3, t0}, {"zeta", 1, {}}}},
      {"non-window members give nothing",
       R"({"alpha": 5, "beta": "x", "gamma": [1], "delta": {"resets_at": "2026-01-01T00:00:00Z"},
           "epsilon": {"utilization": null}, "subscription_expires_at": "2026-01-01T00:00:00Z"})",
       {}},
      {"utilization as text, used as sent",
       R"({"five_hour": {"utilization": "42.5"}, "seven_day": {"utilization": 130},
           "seven_day_opus": {"utilization": -2}})",
       {{"5 小时窗口", 42.5, {}}, {"每周 · 全部模型", 130, {}}, {"每周 · Opus", -2, {}}}},
      {"utilization text that is not wholly a number",
       R"({"a": {"utilization": " 42"}, "b": {"utilization": "42%"}, "c": {"utilization": "0x10"},
           "d": {"utilization": "inf"}, "e": {"utilization": "nan"}, "f": {"utilization": ""},
           "g": {"utilization": true}})",
       {}},
      {"reset time only from ISO text",
       R"({"five_hour": {"utilization": 1, "resets_at": 1767225600},
           "seven_day": {"utilization": 2, "resets_at": "soon"},
           "seven_day_opus": {"utilization": 3, "resets_at": "2026-01-01"}})",
       {{"5 小时窗口", 1, {}}, {"每周 · 全部模型", 2, {}}, {"每周 · Opus", 3, {}}}},
      {"extra usage enabled comes last, without reset",
       R"({"extra_usage": {"is_enabled": true, "utilization": 12.5,
                           "resets_at": "2026-01-01T00:00:00Z"},
           "zz": {"utilization": 1}})",
       {{"zz", 1, {}}, {"额外用量（按月）", 12.5, {}}}},
      {"extra usage utilization as text",
       R"({"extra_usage": {"is_enabled": true, "utilization": "7"}})",
       {{"额外用量（按月）", 7, {}}}},
      {"extra usage disabled, unflagged or without a number",
       R"({"extra_usage": {"is_enabled": false, "utilization": 12.5}})", {}},
      {"extra usage flag as text", R"({"extra_usage": {"is_enabled": "true", "utilization": 1}})",
       {}},
      {"extra usage flag as the number 1",
       R"({"extra_usage": {"is_enabled": 1, "utilization": 4}})", {{"额外用量（按月）", 4, {}}}},
      {"extra usage flag as the number 0",
       R"({"extra_usage": {"is_enabled": 0, "utilization": 4}})", {}},
      {"extra usage without utilization",
       R"({"extra_usage": {"is_enabled": true, "utilization": null}})", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows(c.answer), c.expected) << c.name;

  // A top-level array holds no windows; the parser returns an empty list rather than throwing.
  EXPECT_TRUE(ClaudeProvider::parseOAuthUsage(Json::array({1, 2})).empty());
}

// Keys are tried as subscription_expires_at, then active_until, then current_period_end; null and
// 0 are passed over, and seconds, milliseconds, ISO text and an object with seconds all read as
// t0.
TEST(ClaudeUsageParsing, MembershipDateTakesTheFirstReadableKey) {
  struct Case {
    const char* answer;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {R"({"current_period_end": "2026-01-01T00:00:00Z"})", t0},
      {R"({"active_until": 1767225600000, "current_period_end": "2027-01-01T00:00:00Z"})", t0},
      {R"({"subscription_expires_at": 1767225600, "active_until": 1})", t0},
      {R"({"subscription_expires_at": null, "active_until": 0,
           "current_period_end": {"seconds": 1767225600}})", t0},
      {R"({"five_hour": {"utilization": 1}})", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Date> date = ClaudeProvider::membershipDate(Json::parse(c.answer));
    ASSERT_EQ(date.has_value(), c.expected.has_value()) << c.answer;
    if (date) {
      EXPECT_DOUBLE_EQ(date->seconds, *c.expected) << c.answer;
    }
  }
}

// The plan name is cased word by word, an underscore not starting a new word, then followed by the
// first run of digits directly followed by x or X, written with a lowercase x: in "a1b22x3x" the 1
// is followed by b, so 22x; "x20 tier" has none. Without a subscription there is no headline at
// all.
TEST(ClaudePlanHeadline, NamesThePlanAndItsMultiplier) {
  struct Case {
    std::optional<std::string> subscription;
    std::optional<std::string> tier;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"max", "default_claude_max_20x", "套餐：Max (20x)"},
      {"MAX", "Claude_Max_5X_tier", "套餐：Max (5x)"},
      {"pro", std::nullopt, "套餐：Pro"},
      {"pro", "", "套餐：Pro"},
      {"team", "default_claude_ai", "套餐：Team"},
      {"team", "x20 tier", "套餐：Team"},
      {"claude team plan", "a1b22x3x", "套餐：Claude Team Plan (22x)"},
      {"enterprise_PLAN", "10x", "套餐：Enterprise_plan (10x)"},
      {"", "5x", "套餐： (5x)"},
      {std::nullopt, "default_claude_max_20x", std::nullopt},
  };
  for (const Case& c : cases) {
    ClaudeProvider::Credentials credentials;
    credentials.accessToken = "t";
    credentials.subscription = ShownText::clean(c.subscription);
    credentials.rateLimitTier = ShownText::clean(c.tier);
    EXPECT_EQ(ClaudeProvider::planHeadline(credentials), c.expected)
        << c.subscription.value_or("<none>") << " / " << c.tier.value_or("<none>");
  }
}

}  // namespace
}  // namespace meterly
