/*
 * Tests what a provider snapshot works out from its fields: which quota windows are primary, the
 * tightest one, the soonest reset, whether membership has lapsed or quota is used up, and which
 * action to offer. It also covers top-tier plan names, the tally breakdown text, saturating sums,
 * error texts and hashing of model values. Most tests are tables run in a loop, each case printed
 * by name or input on failure. Every query that needs the current time gets kNow, so a reset or
 * expiry exactly at kNow is an edge that can be tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "core/model/ProviderError.h"
#include "core/model/ProviderSnapshot.h"

namespace meterly {
namespace {

// Fixed time passed to every time-dependent query, so no result depends on the real clock.
const Date kNow(1'740'823'200);  // 2025-03-01T10:00:00Z

// Each call makes a separate window with its own id, so two calls with equal arguments still
// compare unequal; resetsAt stays empty unless given.
QuotaWindow window(std::string title, double used, std::optional<Date> resetsAt = std::nullopt) {
  return QuotaWindow{.title = ShownText::clean(title), .usedPercent = used, .resetsAt = resetsAt};
}

// Compares titles rather than whole windows, because separately made windows never compare equal
// and a failure then prints readable strings.
std::vector<std::string> titles(const std::vector<QuotaWindow>& windows) {
  std::vector<std::string> out;
  for (const auto& w : windows) out.push_back(w.title);
  return out;
}

// For antigravity, a window is primary when its title contains gemini in any case at any position;
// if none does, every window is primary. Other kinds keep all windows. Order is kept.
TEST(SnapshotQueriesTest, PrimaryWindowsOfAntigravityAreTheGeminiOnes) {
  struct Case {
    ProviderKind kind;
    std::vector<std::string> titles;
    std::vector<std::string> primary;
  };
  const Case cases[] = {
      {ProviderKind::antigravity, {"Gemini 3 Pro", "Claude Sonnet"}, {"Gemini 3 Pro"}},
      {ProviderKind::antigravity, {"Claude Sonnet", "GPT OSS"}, {"Claude Sonnet", "GPT OSS"}},
      {ProviderKind::antigravity,
       {"GEMINI Flash", "Claude", "models/gemini-2.5"},
       {"GEMINI Flash", "models/gemini-2.5"}},
      {ProviderKind::antigravity, {"\xff\xfe Gemini", "Claude"}, {"\uFFFD\uFFFD Gemini"}},
      {ProviderKind::antigravity, {}, {}},
      {ProviderKind::codex, {"Gemini", "每周"}, {"Gemini", "每周"}},
      {ProviderKind::claude, {"Claude Sonnet", "Gemini"}, {"Claude Sonnet", "Gemini"}},
  };
  for (const Case& c : cases) {
    ProviderSnapshot s{.kind = c.kind};
    for (const auto& t : c.titles) s.windows.push_back(window(t, 10));
    // With no gemini title, {"Claude Sonnet", "GPT OSS"} comes back whole rather than as an empty
    // list.
    EXPECT_EQ(titles(s.primaryWindows()), c.primary) << rawValue(c.kind) << " " << c.titles.size();
  }
}

// The tightest window is the primary one with the highest used share; of 95 and 95 the earlier,
// windows[1], wins. Comparing ids proves it is that very window.
TEST(SnapshotQueriesTest, TightestWindowKeepsTheEarliestOnATie) {
  ProviderSnapshot s{.kind = ProviderKind::codex,
                     .windows = {window("a", 80), window("b", 95), window("c", 95)}};
  ASSERT_TRUE(s.tightestWindow());
  EXPECT_EQ(s.tightestWindow()->id, s.windows[1].id);

  // With no windows there is no tightest window.
  EXPECT_FALSE(ProviderSnapshot{}.tightestWindow());

  // Only primary windows count: the Claude window of Antigravity is ignored.
  ProviderSnapshot agy{.kind = ProviderKind::antigravity,
                       .windows = {window("Gemini Pro", 20), window("Claude Sonnet", 100)}};
  // The 100 % window is not primary, so the 20 % one is chosen.
  EXPECT_EQ(agy.tightestWindow()->title, "Gemini Pro");

  // Hostile percentages pick something without crashing.
  ProviderSnapshot odd{.windows = {window("nan", std::nan("")), window("inf", HUGE_VAL),
                                   window("neg", -1e300)}};
  // NaN makes every ordering comparison false, so the only demand here is that some window comes
  // back.
  EXPECT_TRUE(odd.tightestWindow());
}

// The answer is the earliest reset strictly after now among primary windows; only when none of
// them has one are all windows searched. Windows without resetsAt are skipped.
TEST(SnapshotQueriesTest, SoonestResetPrefersPrimaryWindowsThenAnyWindow) {
  // Before kNow, so it is never a candidate.
  const Date past = kNow - 60;
  struct Case {
    const char* name;
    ProviderKind kind;
    std::vector<QuotaWindow> windows;
    std::optional<Date> expected;
  };
  // In the last case the gemini window is primary and has a future reset, so its later time wins
  // over the sooner non-primary one.
  const Case cases[] = {
      {"earliest future", ProviderKind::codex,
       {window("a", 1, kNow + 7200), window("b", 1, kNow + 3600), window("c", 1)},
       kNow + 3600},
      {"exactly now is not later", ProviderKind::codex,
       {window("a", 1, kNow), window("b", 1, kNow + 10)}, kNow + 10},
      {"all in the past", ProviderKind::codex, {window("a", 1, past)}, std::nullopt},
      {"no reset times", ProviderKind::codex, {window("a", 1)}, std::nullopt},
      {"primary past, other future", ProviderKind::antigravity,
       {window("Gemini Pro", 1, past), window("Claude", 1, kNow + 3600)}, kNow + 3600},
      {"primary future wins over sooner other", ProviderKind::antigravity,
       {window("Gemini Pro", 1, kNow + 7200), window("Claude", 1, kNow + 60)}, kNow + 7200},
  };
  for (const Case& c : cases) {
    ProviderSnapshot s{.kind = c.kind, .windows = c.windows};
    EXPECT_EQ(s.soonestResetAt(kNow), c.expected) << c.name;
  }
}

// Membership counts as lapsed when the flag is set, when the plan is free in any mix of case, or
// when a membership expiry is at or before now. Quota counts as used up when limitReached is set
// or a primary window is at 99.5 % or more. A lapse gives renew first; used-up quota gives upgrade
// for codex below the top tier and topup otherwise; with neither there is no action.
TEST(SnapshotQueriesTest, CallToActionFollowsExpiryLimitAndPlan) {
  // Dated exactly kNow, so it has already lapsed; membershipLater, one step later, has not.
  const ExpiryInfo membershipNow{
      .label = ShownText::literal("会员"), .date = kNow, .kind = ExpiryKind::membership};
  const ExpiryInfo membershipLater{
      .label = ShownText::literal("会员"), .date = kNow + 1, .kind = ExpiryKind::membership};
  // Past billing-reset and token expiries never make membership lapse: only the membership kind is
  // checked against now.
  const ExpiryInfo billingPast{
      .label = ShownText::literal("账单"), .date = kNow - 86400, .kind = ExpiryKind::billingReset};
  const ExpiryInfo tokenPast{
      .label = ShownText::literal("令牌"), .date = kNow - 86400, .kind = ExpiryKind::token};
  struct Case {
    const char* name;
    ProviderSnapshot snapshot;
    bool expired;
    bool exhausted;
    std::optional<QuotaAction> action;
  };
  const Case cases[] = {
      {"nothing",
       {.kind = ProviderKind::claude, .windows = {window("w", 99.4)}},
       false,
       false,
       std::nullopt},
      {"claude at 99.5",
       {.kind = ProviderKind::claude, .windows = {window("w", 99.5)}},
       false,
       true,
       QuotaAction::topup},
      {"codex plus at 99.5",
       {.kind = ProviderKind::codex,
        .windows = {window("w", 99.5)},
        .planType = ShownText::literal("plus")},
       false,
       true,
       QuotaAction::upgrade},
      {"codex without plan at limit",
       {.kind = ProviderKind::codex, .limitReached = true},
       false,
       true,
       QuotaAction::upgrade},
      {"codex Pro_Max at 99.5",
       {.kind = ProviderKind::codex,
        .windows = {window("w", 99.5)},
        .planType = ShownText::literal("Pro_Max")},
       false,
       true,
       QuotaAction::topup},
      {"limit reached flag alone",
       {.kind = ProviderKind::anthropicAPI, .windows = {window("w", 0)}, .limitReached = true},
       false,
       true,
       QuotaAction::topup},
      {"FREE plan renews even at 0%",
       {.kind = ProviderKind::codex,
        .windows = {window("w", 0)},
        .planType = ShownText::literal("FrEe")},
       true,
       false,
       QuotaAction::renew},
      {"membership expired flag wins over limit",
       {.kind = ProviderKind::claude, .limitReached = true, .membershipExpired = true},
       true,
       true,
       QuotaAction::renew},
      {"membership expiry exactly now",
       {.kind = ProviderKind::claude, .expiries = {membershipNow}},
       true,
       false,
       QuotaAction::renew},
      {"membership expiry one second later",
       {.kind = ProviderKind::claude, .expiries = {membershipLater}},
       false,
       false,
       std::nullopt},
      {"billing and token expiries in the past do not count",
       {.kind = ProviderKind::claude, .expiries = {billingPast, tokenPast}},
       false,
       false,
       std::nullopt},
      {"non-primary Antigravity window full",
       {.kind = ProviderKind::antigravity,
        .windows = {window("Gemini Pro", 10), window("Claude Sonnet", 100)}},
       false,
       false,
       std::nullopt},
      {"NaN percentage is not exhaustion",
       {.kind = ProviderKind::claude, .windows = {window("w", std::nan(""))}},
       false,
       false,
       std::nullopt},
      {"infinite percentage is exhaustion",
       {.kind = ProviderKind::claude, .windows = {window("w", HUGE_VAL)}},
       false,
       true,
       QuotaAction::topup},
  };
  // All three answers are checked for each case, so a wrong action can be traced to the input
  // behind it.
  for (const Case& c : cases) {
    EXPECT_EQ(c.snapshot.isMembershipExpired(kNow), c.expired) << c.name;
    EXPECT_EQ(c.snapshot.isQuotaExhausted(), c.exhausted) << c.name;
    EXPECT_EQ(c.snapshot.ctaAction(kNow), c.action) << c.name;
  }
}

// Case and separators do not matter, but a match needs more than a substring: enterprise_plus is
// not top tier, and pro_50 is not while pro-500 is.
TEST(SnapshotQueriesTest, TopTierPlans) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false},      {"pro", false},        {"plus", false},
      {"Pro_Max", true},          {"pro-500", true},     {"PRO ULTRA", true},
      {"team_pro_max_2", true},   {"enterprise", true},  {"Enterprise", true},
      {"enterprise_plus", false}, {"", false},           {"pro_50", false},
  };
  for (const auto& [plan, top] : cases) {
    // ShownText::clean takes the optional plan, so both a missing plan and an empty one are tried.
    ProviderSnapshot s{.kind = ProviderKind::codex, .planType = ShownText::clean(plan)};
    EXPECT_EQ(s.isTopTierPlan(), top) << plan.value_or("<none>");
  }
}

// breakdown lists input, cache read, cache write, output and then requests, skipping every counter
// that is zero or negative. 1260 prints as 1.3K with one decimal, while millions and billions take
// two, as 3.40M and 2.00B; 999 stays plain.
TEST(TokenTallyTest, BreakdownListsPositiveCountersInFixedOrder) {
  const std::pair<TokenTally, std::string> cases[] = {
      {{.input = 1260, .output = 3'400'000, .requests = 12}, "输入 1.3K · 输出 3.40M · 12 次请求"},
      {{.input = 5, .output = 7, .cacheRead = 2'000'000'000, .cacheWrite = 999, .requests = 1},
       "输入 5 · 缓存读 2.00B · 缓存写 999 · 输出 7 · 1 次请求"},
      {{}, ""},
      {{.input = -5, .output = -1, .cacheRead = 0, .requests = -3}, ""},
      {{.requests = 3}, "3 次请求"},
  };
  for (const auto& [tally, text] : cases) EXPECT_EQ(tally.breakdown(), text);
}

// += adds every counter, requests included, and clamps at the int64 limits: max - 1 plus 5 stays
// at max, and min + 1 plus -5 stays at min.
TEST(TokenTallyTest, SumsSaturateInsteadOfOverflowing) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  TokenTally a{.input = max - 1, .output = 10, .cacheRead = min + 1, .cacheWrite = 0,
               .requests = 1};
  a += TokenTally{.input = 5, .output = 20, .cacheRead = -5, .cacheWrite = 3, .requests = 2};
  EXPECT_EQ(a, (TokenTally{.input = max, .output = 30, .cacheRead = min, .cacheWrite = 3,
                           .requests = 3}));

  // totalTokens sums the four token counters and leaves out requests: 1 + 2 + 3 + 4 = 10, though
  // requests is 99.
  EXPECT_EQ((TokenTally{.input = 1, .output = 2, .cacheRead = 3, .cacheWrite = 4, .requests = 99}
                 .totalTokens()),
            10);
  // max + max + 1 clamps at max as well.
  EXPECT_EQ((TokenTally{.input = max, .output = max, .cacheRead = 1}.totalTokens()), max);
  EXPECT_EQ((TokenTally{.input = 1, .output = 2} + TokenTally{.input = 3}).input, 4);
}

// Both factories keep the given text as what(); only kind() tells them apart.
TEST(ProviderErrorTest, BothKindsDescribeThemselvesWithTheCarriedText) {
  const ProviderError failed = ProviderError::failed("未找到登录信息");
  const ProviderError unconfigured = ProviderError::notConfigured("未找到登录信息");
  EXPECT_STREQ(failed.what(), unconfigured.what());
  EXPECT_STREQ(failed.what(), "未找到登录信息");
  EXPECT_EQ(failed.kind(), ProviderError::Kind::failed);
  EXPECT_EQ(unconfigured.kind(), ProviderError::Kind::notConfigured);
}

// One threshold, whether a caller holds the used or the remaining share: a window is used up
// from 99.5 % used (0.5 % left); a share that is not a number is neither used up nor left.
TEST(SnapshotQueriesTest, UsedUpIsAtMostHalfAPercentLeft) {
  struct Case {
    double used;
    bool usedUp;
    bool left;
  };
  const Case cases[] = {
      {0, false, true},         {99.4, false, true},     {99.49999, false, true},
      {99.5, true, false},      {100, true, false},      {250, true, false},
      {-5, false, true},        {HUGE_VAL, true, false}, {std::nan(""), false, false},
  };
  for (const Case& c : cases) {
    // isUsedUp and hasQuotaLeft take the remaining share, hence 100 - used: 99.5 used leaves 0.5,
    // the first value counted as used up; -5 used leaves 105; infinite use leaves minus infinity.
    EXPECT_EQ(isUsedUp(100.0 - c.used), c.usedUp) << c.used;
    EXPECT_EQ(hasQuotaLeft(100.0 - c.used), c.left) << c.used;
    ProviderSnapshot snapshot;
    snapshot.kind = ProviderKind::claude;
    snapshot.windows = {window("w", c.used)};
    // A lone claude window is primary, so the snapshot must agree with isUsedUp at every value.
    EXPECT_EQ(snapshot.isQuotaExhausted(), c.usedUp) << c.used;
  }
}

TEST(ModelHashTest, EqualValuesHashEqualAndIdentitiesDiffer) {
  const QuotaWindow w = window("每周", 40, kNow);
  QuotaWindow copy = w;
  EXPECT_EQ(std::hash<QuotaWindow>{}(w), std::hash<QuotaWindow>{}(copy));
  // w and its copy are one entry, while a window built again with the same arguments is a new one,
  // which gives 2.
  std::unordered_set<QuotaWindow> set{w, copy, window("每周", 40, kNow)};
  EXPECT_EQ(set.size(), 2u);

  const Metric m{.label = ShownText::literal("余额"), .value = ShownText::literal("12")};
  EXPECT_EQ(std::hash<Metric>{}(m), std::hash<Metric>{}(Metric(m)));
  Metric repeating = m;
  // Changing figure alone makes the metrics unequal, so figure is part of a Metric's value.
  repeating.figure = MetricFigure::todayTokens;
  EXPECT_NE(repeating, m);
  const ExpiryInfo e{.label = ShownText::literal("x"), .date = kNow};
  EXPECT_EQ(std::hash<ExpiryInfo>{}(e), std::hash<ExpiryInfo>{}(ExpiryInfo(e)));
}

}  // namespace
}  // namespace meterly
