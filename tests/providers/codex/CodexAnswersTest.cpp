/*
 * Checks the CodexProvider answer parsers: parseWham turns the usage answer into windows, a limit
 * flag, a credits metric, a headline, a plan type and a subscription date; parseAccountCheck picks
 * one account entry and reads its tier and dates; parseResetCredits counts usable reset credits.
 * Relative resets are measured from the fixed instant now, so expected times are exact. One test
 * sends parsed windows through Providers::guarded to check titles as views show them, numbered and
 * bounded.
 */
#include <gtest/gtest.h>

#include <limits>

#include "providers/Providers.h"
#include "providers/codex/CodexProvider.h"

namespace meterly {
namespace {

using namespace CodexProvider;

// Fixed reference instant; reset_after_seconds is added to it, so 3600 gives 1,750,003,600.
const Date now(1'750'000'000);

Json parsed(const char* text) { return Json::parse(text); }

// --- usage answer: windows -------------------------------------------------------------------

TEST(CodexWhamTest, PrimaryWindowTakesTitleUseAndResetFromTheAnswer) {
  // A window of 18000 seconds gets the five-hour title and reset_after_seconds 3600 puts the reset
  // one hour after now; with nothing else in the answer there are no metrics, no headline and no
  // plan.
  const WhamResult result = parseWham(parsed(R"({"rate_limit": {"primary_window":
      {"used_percent": 42.5, "limit_window_seconds": 18000, "reset_after_seconds": 3600}}})"),
                                      now);
  ASSERT_EQ(result.windows.size(), 1u);
  EXPECT_EQ(result.windows[0].title, "5 小时窗口");
  EXPECT_DOUBLE_EQ(result.windows[0].usedPercent, 42.5);
  EXPECT_EQ(result.windows[0].resetsAt, now + 3600);
  EXPECT_EQ(result.windows[0].note, std::nullopt);
  EXPECT_FALSE(result.limitReached);
  EXPECT_TRUE(result.metrics.empty());
  EXPECT_EQ(result.headline, std::nullopt);
  EXPECT_EQ(result.planType, std::nullopt);
}

// used_percent is kept as sent when it is a number, negative or over 100 included, or text that is
// wholly a number; anything else drops the window rather than showing zero. Without
// limit_window_seconds the title is the generic one, and with no reset field there is no reset
// time.
TEST(CodexWhamTest, UsedPercentIsANumberOrNumericTextElseTheWindowIsSkipped) {
  struct Case {
    const char* usedPercent;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {R"("37.5")", 37.5}, {"130", 130.0},      {"-4", -4.0},       {"{}", std::nullopt},
      {"[]", std::nullopt}, {R"("lots")", std::nullopt}, {R"(" 12")", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"rate_limit": {"primary_window": {"used_percent": )") +
                             c.usedPercent + "}}}";
    const WhamResult result = parseWham(Json::parse(text), now);
    if (c.expected) {
      ASSERT_EQ(result.windows.size(), 1u) << c.usedPercent;
      EXPECT_DOUBLE_EQ(result.windows[0].usedPercent, *c.expected) << c.usedPercent;
      EXPECT_EQ(result.windows[0].title, "额度窗口");
      EXPECT_EQ(result.windows[0].resetsAt, std::nullopt);
    } else {
      EXPECT_TRUE(result.windows.empty()) << c.usedPercent;
    }
  }
}

// An absolute reset_at, as seconds or ISO text, is used in preference to reset_after_seconds; only
// the primary and secondary windows are read, so the third key adds nothing.
TEST(CodexWhamTest, ResetAtWinsOverResetAfterSeconds) {
  const WhamResult result = parseWham(parsed(R"({"rate_limit": {
      "primary_window": {"used_percent": 1, "reset_at": 1750003600, "reset_after_seconds": 60},
      "secondary_window": {"used_percent": 2, "reset_at": "2025-06-15T15:06:40Z"},
      "ignored_window": {"used_percent": 3}}})"),
                                      now);
  ASSERT_EQ(result.windows.size(), 2u);
  EXPECT_EQ(result.windows[0].resetsAt, Date(1'750'003'600));
  // The ISO text names the same instant as now.
  EXPECT_EQ(result.windows[1].resetsAt, Date(1'750'000'000));
}

// Order is the main rate_limit, then additional_rate_limits in array order with primary before
// secondary, then the code review limit last. The window length picks the label (18000 five hours,
// 86400 daily, 604800 weekly); an add-on is prefixed with limit_name, else metered_feature, else a
// fixed label, and an entry with no rate_limit object adds nothing.
TEST(CodexWhamTest, WindowsAreGatheredInOrderWithTheirPrefixes) {
  const WhamResult result = parseWham(parsed(R"({
      "code_review_rate_limit": {"primary_window": {"used_percent": 5, "limit_window_seconds": 604800}},
      "additional_rate_limits": [
        {"limit_name": "GPT-5-Codex-Mini", "metered_feature": "ignored",
         "rate_limit": {"primary_window": {"used_percent": 10, "limit_window_seconds": 18000},
                        "secondary_window": {"used_percent": 20, "limit_window_seconds": 604800}}},
        {"metered_feature": "codex_bengalfox",
         "rate_limit": {"primary_window": {"used_percent": 30, "limit_window_seconds": 86400}}},
        {"rate_limit": {"secondary_window": {"used_percent": 40, "limit_window_seconds": 604800}}},
        {"limit_name": "no rate limit object"}
      ],
      "rate_limit": {"secondary_window": {"used_percent": 50, "limit_window_seconds": 604800}}})"),
                                      now);
  std::vector<std::string> titles;
  for (const QuotaWindow& window : result.windows) titles.push_back(window.title);
  // An outside name is set apart in a directional isolate; our own words are not.
  EXPECT_EQ(titles, (std::vector<std::string>{"每周", "\u2068GPT-5-Codex-Mini\u2069 · 5 小时窗口",
                                              "\u2068GPT-5-Codex-Mini\u2069 · 每周",
                                              "\u2068codex_bengalfox\u2069 · 每日",
                                              "附加额度 · 每周", "代码审查 · 每周"}));
  // The last window is the code review one at 5 percent, so it indeed follows the add-ons.
  EXPECT_DOUBLE_EQ(result.windows.back().usedPercent, 5);
}

// The titles of add-on limits as every view shows them, numbered apart as the dispatcher numbers
// them: the limit's name isolated (a right-to-left one cannot pull " · 5 小时窗口" into its own
// direction, and its own bidirectional controls are dropped), our window label and the number
// kept whole however long the name, with one ellipsis at most.
TEST(CodexWhamTest, AddOnTitlesIsolateTheNameAndKeepOurLabelAndNumber) {
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  const std::string hebrew = "מגבלת מודל מהיר";
  // 400 letters with an accent each (two code points, one character): far past the bound.
  const std::string accented = "e\u0301";
  // Each repeat is two code points, so a cut between characters falls on an even count: 289 less
  // the ellipsis leaves 288 code points, 144 repeats, and 285 less the ellipsis leaves 284, 142
  // repeats.
  const std::string longName = repeat(accented, 400);
  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> names;  // one add-on limit each, of 5 hours
    std::vector<std::string> expected;
  };
  // The second of two equal titles gets " (2)" appended, and the length bound is met by shortening
  // the name only, never the label or the number.
  const Case cases[] = {
      {"a right-to-left name, twice",
       {hebrew, hebrew},
       {"\u2068" + hebrew + "\u2069 · 5 小时窗口", "\u2068" + hebrew + "\u2069 · 5 小时窗口 (2)"}},
      {"the name's own bidirectional controls are dropped, ours stay",
       {"\u202E" + hebrew + "\u2069\u200F"},
       {"\u2068" + hebrew + "\u2069 · 5 小时窗口"}},
      {"a name of the model, twice",
       {"GPT-5.1-Codex-Mini", "GPT-5.1-Codex-Mini"},
       {"\u2068GPT-5.1-Codex-Mini\u2069 · 5 小时窗口",
        "\u2068GPT-5.1-Codex-Mini\u2069 · 5 小时窗口 (2)"}},
      // 300 code points each: the isolates (2) and " · 5 小时窗口" (9) leave the name 289, its "…"
      // included; the number (4 more) 285. The cut falls between characters.
      {"a name at the bound, twice",
       {longName, longName},
       {"\u2068" + repeat(accented, 144) + "…\u2069 · 5 小时窗口",
        "\u2068" + repeat(accented, 142) + "…\u2069 · 5 小时窗口 (2)"}},
      {"without a name our own words, not isolated",
       {std::nullopt, std::nullopt},
       {"附加额度 · 5 小时窗口", "附加额度 · 5 小时窗口 (2)"}},
  };
  for (const Case& c : cases) {
    Json answer = Json::object();
    answer["additional_rate_limits"] = Json::array();
    for (const auto& name : c.names) {
      Json limit = {
          {"rate_limit",
           {{"primary_window", {{"used_percent", 10}, {"limit_window_seconds", 18000}}}}}};
      // limit_name is set only when the case gives one, so nullopt exercises the fixed prefix.
      if (name) limit["limit_name"] = *name;
      answer["additional_rate_limits"].push_back(limit);
    }
    // The snapshot is built inside guarded's callback, so the titles checked are those guarded
    // hands back, not parseWham's own.
    const ProviderSnapshot shown = Providers::guarded(ProviderKind::codex, [&] {
      ProviderSnapshot snapshot;
      snapshot.kind = ProviderKind::codex;
      snapshot.windows = parseWham(answer, now).windows;
      return snapshot;
    });
    std::vector<std::string> titles;
    for (const QuotaWindow& window : shown.windows) {
      titles.push_back(window.title);
      std::size_t codePoints = 0;
      // Counts code points by counting bytes that are not UTF-8 continuation bytes (10xxxxxx), the
      // measure the test compares with maxCharacters.
      for (const char ch : window.title.view())
        codePoints += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      EXPECT_LE(codePoints, ShownText::maxCharacters) << c.what;
    }
    EXPECT_EQ(titles, c.expected) << c.what;
  }
}

// One element that is not an object makes the whole additional_rate_limits list be ignored, so
// even the valid first entry gives no window.
TEST(CodexWhamTest, AdditionalLimitsWithANonObjectElementAreIgnoredWhole) {
  const WhamResult result = parseWham(parsed(R"({"additional_rate_limits": [
      {"rate_limit": {"primary_window": {"used_percent": 10}}}, 7]})"),
                                      now);
  EXPECT_TRUE(result.windows.empty());
}

// On the main rate_limit, allowed false or limit_reached true (or the number 1) sets the flag,
// either alone being enough; text values, the code review limit and add-on limits never set it,
// while credits.overage_limit_reached does.
TEST(CodexWhamTest, OnlyThePrimaryRateLimitAndTheCreditsSetTheLimitFlag) {
  struct Case {
    const char* answer;
    bool reached;
  };
  const Case cases[] = {
      {R"({"rate_limit": {"allowed": false}})", true},
      {R"({"rate_limit": {"limit_reached": true, "allowed": true}})", true},
      {R"({"rate_limit": {"limit_reached": false, "allowed": false}})", true},
      {R"({"rate_limit": {"limit_reached": 1}})", true},
      {R"({"rate_limit": {"limit_reached": "true", "allowed": "false"}})", false},
      {R"({"rate_limit": {"allowed": true}})", false},
      {R"({"code_review_rate_limit": {"allowed": false, "limit_reached": true}})", false},
      {R"({"additional_rate_limits": [{"rate_limit": {"allowed": false}}]})", false},
      {R"({"credits": {"overage_limit_reached": true}})", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseWham(Json::parse(c.answer), now).limitReached, c.reached) << c.answer;
  }
}

// --- usage answer: credits, plan, dates ----------------------------------------------------------

TEST(CodexWhamTest, CreditsBecomeOneMetric) {
  // Each credits object gives exactly one metric. Unlimited credits show a fixed value, are not
  // marked as a balance and still let overage_limit_reached set the flag; a readable balance,
  // number or numeric text, shows two decimals, a tiny negative as 0.00 and huge values as a dash;
  // no credits, an unreadable balance or an empty object show a plain 0.
  struct Case {
    const char* credits;
    const char* label;
    const char* value;
    bool isCredits;
    bool reached;
  };
  const Case cases[] = {
      {R"({"unlimited": true, "overage_limit_reached": true})", "Credits", "无限", false, true},
      {R"({"unlimited": true, "has_credits": true, "balance": 5})", "Credits", "无限", false, false},
      {R"({"has_credits": true, "balance": 5})", "Credits 余额", "5.00", true, false},
      {R"({"has_credits": true, "balance": "7.5"})", "Credits 余额", "7.50", true, false},
      // A balance no account holds reads as unknown.
      {R"({"has_credits": true, "balance": 1e22})", "Credits 余额", "—", true, false},
      {R"({"has_credits": true, "balance": 1.79e308})", "Credits 余额", "—", true, false},
      {R"({"has_credits": true, "balance": -0.001})", "Credits 余额", "0.00", true, false},
      {R"({"has_credits": false, "balance": 5})", "Credits 余额", "0", true, false},
      {R"({"has_credits": true, "balance": "plenty"})", "Credits 余额", "0", true, false},
      {R"({})", "Credits 余额", "0", true, false},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"credits": )") + c.credits + "}";
    const WhamResult result = parseWham(Json::parse(text), now);
    ASSERT_EQ(result.metrics.size(), 1u) << c.credits;
    EXPECT_EQ(result.metrics[0].label, c.label) << c.credits;
    EXPECT_EQ(result.metrics[0].value, c.value) << c.credits;
    EXPECT_EQ(result.metrics[0].isCredits, c.isCredits) << c.credits;
    EXPECT_EQ(result.metrics[0].detail, std::nullopt);
    EXPECT_EQ(result.limitReached, c.reached) << c.credits;
  }
  // credits that is not an object gives no metric at all, unlike the empty object above.
  EXPECT_TRUE(parseWham(parsed(R"({"credits": "lots"})"), now).metrics.empty());
}

// Sources are tried as subscription_active_until, active_until, subscription.active_until,
// subscription.expires_at; across the cases seconds, milliseconds, ISO text and an object with
// seconds are read, 0 counts as absent, and a subscription that is not an object is ignored.
TEST(CodexWhamTest, SubscriptionDateIsTheFirstPresentSource) {
  struct Case {
    const char* answer;
    std::optional<Date> expected;
  };
  const Case cases[] = {
      {R"({"subscription_active_until": 1800000000, "active_until": 1700000000})", Date(1.8e9)},
      {R"({"active_until": "2023-11-14T22:13:20Z", "subscription": {"active_until": 1}})",
       Date(1.7e9)},
      {R"({"subscription": {"active_until": {"seconds": 1600000000}, "expires_at": 1700000000}})",
       Date(1.6e9)},
      {R"({"subscription": {"expires_at": 1700000000000}})", Date(1.7e9)},
      {R"({"subscription_active_until": 0, "subscription": "soon"})", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseWham(Json::parse(c.answer), now).subscriptionUntil, c.expected) << c.answer;
  }
}

// The plan name is capitalized, pro_max has a name of its own, a number plan_type becomes text,
// and the email follows after " · " or stands alone; planType keeps the raw value. A null plan and
// an email that is not text give neither field.
TEST(CodexWhamTest, HeadlineJoinsPlanNameAndEmail) {
  struct Case {
    const char* answer;
    std::optional<std::string> headline;
    std::optional<std::string> plan;
  };
  const Case cases[] = {
      {R"({"plan_type": "plus", "email": "dev@example.com"})", "套餐：Plus · dev@example.com", "plus"},
      {R"({"plan_type": "pro_max"})", "套餐：Pro 500", "pro_max"},
      {R"({"email": "dev@example.com"})", "dev@example.com", std::nullopt},
      {R"({"plan_type": 7})", "套餐：7", "7"},
      {R"({"plan_type": null, "email": ["x"]})", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const WhamResult result = parseWham(Json::parse(c.answer), now);
    EXPECT_EQ(result.headline, c.headline) << c.answer;
    EXPECT_EQ(result.planType, c.plan) << c.answer;
  }
}

// Answers that are not objects, or whose members have the wrong shape, give an empty result rather
// than an error.
TEST(CodexWhamTest, UnknownOrWrongShapedAnswersGiveAnEmptyResult) {
  for (const char* text : {R"({})", R"({"rate_limit": [1, 2]})", R"([1, 2])", R"("text")",
                           R"({"rate_limit": {"primary_window": "full"}})"}) {
    const WhamResult result = parseWham(Json::parse(text), now);
    EXPECT_TRUE(result.windows.empty()) << text;
    EXPECT_TRUE(result.metrics.empty()) << text;
    EXPECT_FALSE(result.limitReached) << text;
    EXPECT_EQ(result.headline, std::nullopt) << text;
    EXPECT_EQ(result.subscriptionUntil, std::nullopt) << text;
  }
}

// --- accounts check ------------------------------------------------------------------------------

const char* accountsAnswer = R"({"accounts": {
    "acct-team": {"account": {"is_most_recent_active_workspace": false},
                  "entitlement": {"expires_at": 1760000000, "has_active_subscription": true,
                                  "tier": "team"}},
    "default": {"entitlement": {"has_active_subscription": false, "tier": "free"}},
    "acct-plus": {"subscriptions": [{"plan_type": "plus", "active_until": 1770000000}]}}})";

// The entry under the given id is used; with no id, or an id not in the map, the default entry is
// used, and its false subscription flag and missing dates come back as they are.
TEST(CodexAccountCheckTest, PicksTheGivenAccountElseTheDefault) {
  auto team = parseAccountCheck(parsed(accountsAnswer), "acct-team");
  ASSERT_TRUE(team);
  EXPECT_EQ(team->tier, "team");
  EXPECT_EQ(team->hasActiveSubscription, true);
  EXPECT_EQ(team->activeUntil, Date(1.76e9));

  for (std::optional<std::string> id : {std::optional<std::string>{},
                                        std::optional<std::string>{"acct-missing"}}) {
    auto fallback = parseAccountCheck(parsed(accountsAnswer), id);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->tier, "free");
    EXPECT_EQ(fallback->hasActiveSubscription, false);
    EXPECT_EQ(fallback->activeUntil, std::nullopt);
  }
}

// Without an id or a default, the entry flagged as the most recent active workspace wins over the
// earlier object entry "a"; the entry that is not an object is passed over.
TEST(CodexAccountCheckTest, WithoutIdOrDefaultTheMostRecentWorkspaceIsPicked) {
  const Json answer = parsed(R"({"accounts": {
      "a": {"account": {"is_most_recent_active_workspace": false}, "entitlement": {"tier": "free"}},
      "b": "not an object",
      "c": {"account": {"is_most_recent_active_workspace": true}, "entitlement": {"tier": "pro"}},
      "d": {"entitlement": {"tier": "team"}}}})");
  auto result = parseAccountCheck(answer, std::nullopt);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->tier, "pro");
}

// When neither the id nor default points at an object, the object entry y is taken instead.
TEST(CodexAccountCheckTest, AnyObjectEntryIsTheLastResortAndNonObjectsNeverCount) {
  auto result = parseAccountCheck(
      parsed(R"({"accounts": {"default": 3, "x": [1], "y": {"entitlement": {"tier": "plus"}}}})"),
      "x");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->tier, "plus");

  // With only entries that are not objects there is no result.
  EXPECT_FALSE(parseAccountCheck(parsed(R"({"accounts": {"default": 3, "x": "y"}})"), "x"));
  EXPECT_FALSE(parseAccountCheck(parsed(R"({"accounts": {}})"), std::nullopt));
  EXPECT_FALSE(parseAccountCheck(parsed(R"({"accounts": []})"), std::nullopt));
  EXPECT_FALSE(parseAccountCheck(parsed(R"({})"), std::nullopt));
  // An entry that says nothing the card can use is no result either.
  EXPECT_FALSE(parseAccountCheck(parsed(R"({"accounts": {"default": {"account": {}}}})"), {}));
}

// has_active_subscription may be the number 0, read as false, and a subscription with no date at
// all is passed over when finding the latest.
TEST(CodexAccountCheckTest, DatesAndTierFallBackToTheSubscriptions) {
  struct Case {
    const char* entry;
    std::optional<Date> activeUntil;
    std::optional<bool> hasActive;
    std::optional<std::string> tier;
  };
  const Case cases[] = {
      // The latest subscription date; expires_at stands in for a missing active_until.
      {R"({"subscriptions": [{"plan_type": "plus", "active_until": 1700000000},
                             {"plan_type": "pro", "expires_at": 1800000000},
                             {"plan_type": "team"}]})",
       Date(1.8e9), std::nullopt, "plus"},
      // The entitlement's date wins; its tier is absent, so the first subscription's plan.
      {R"({"entitlement": {"expires_at": 1600000000, "has_active_subscription": 0},
           "subscriptions": [{"plan_type": "plus", "active_until": 1800000000}]})",
       Date(1.6e9), false, "plus"},
      // Only the first subscription's plan is looked at.
      {R"({"subscriptions": [{"active_until": 1700000000}, {"plan_type": "pro"}]})", Date(1.7e9),
       std::nullopt, std::nullopt},
      // A subscription list with a non-object element counts as absent.
      {R"({"entitlement": {"has_active_subscription": true},
           "subscriptions": [{"plan_type": "pro", "active_until": 1800000000}, "x"]})",
       std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each entry is placed under default so the lookup without an id reaches it.
    const std::string text = std::string(R"({"accounts": {"default": )") + c.entry + "}}";
    auto result = parseAccountCheck(Json::parse(text), std::nullopt);
    ASSERT_TRUE(result) << c.entry;
    EXPECT_EQ(result->activeUntil, c.activeUntil) << c.entry;
    EXPECT_EQ(result->hasActiveSubscription, c.hasActive) << c.entry;
    EXPECT_EQ(result->tier, c.tier) << c.entry;
  }
}

// --- reset credits -------------------------------------------------------------------------------

TEST(CodexResetCreditsTest, CountsUsableCreditsAndTheirEarliestExpiry) {
  // In every case the count is the larger of available_count (text truncated, 2.9 giving 2, and
  // clamped to the int64 range) and the usable credits listed; USED, used and expired are left
  // out, while Available, available, a missing status and a non-text status count. The expiry 1000
  // is ignored as expired, and the ISO text equals 1800000000, so both give the earliest. A zero
  // count, or a list with an element that is not an object, gives nullopt.
  struct Case {
    const char* answer;
    std::optional<std::int64_t> count;
    std::optional<Date> earliest;
  };
  const Case cases[] = {
      {R"({"available_count": 0, "credits": [{"status": "USED", "expires_at": 1700000000},
                                              {"expires_at": 1800000000}]})",
       1, Date(1.8e9)},
      {R"({"available_count": 2})", 2, std::nullopt},
      {R"({"available_count": "2.9", "credits": []})", 2, std::nullopt},
      {R"({"credits": [{"status": "Available", "expires_at": "2027-01-15T08:00:00Z"},
                       {"status": "available", "expires_at": 1800000000},
                       {"status": {"x": 1}},
                       {"status": "expired", "expires_at": 1000}]})",
       3, Date(1.8e9)},
      {R"({"available_count": 1e300})", std::numeric_limits<std::int64_t>::max(), std::nullopt},
      {R"({"available_count": -1e300, "credits": [{"status": "available"}]})", 1, std::nullopt},
      {R"({"available_count": 0})", std::nullopt, std::nullopt},
      {R"({"available_count": -3, "credits": [{"status": "used"}]})", std::nullopt, std::nullopt},
      {R"({"credits": [{"status": "available"}, 5]})", std::nullopt, std::nullopt},
      {R"({})", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto result = parseResetCredits(Json::parse(c.answer));
    ASSERT_EQ(result.has_value(), c.count.has_value()) << c.answer;
    // Without a result there is nothing further to compare.
    if (!result) continue;
    EXPECT_EQ(result->availableCount, *c.count) << c.answer;
    EXPECT_EQ(result->earliestExpiresAt, c.earliest) << c.answer;
  }
}

}  // namespace
}  // namespace meterly
