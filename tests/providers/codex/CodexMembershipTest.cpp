/*
 * Pure-function tests of three rules: how a plan id becomes a display name, which plan ids count
 * as paid, and how resolveMembership weighs the usage answer, the accounts check and the login
 * claims against a fixed now. The membership table pins which date becomes the single plan-expiry
 * entry, when the note about a stale cached login appears, and when the membership is flagged as
 * expired.
 */
#include <gtest/gtest.h>

#include "providers/codex/CodexProvider.h"

namespace meterly {
namespace {

using namespace CodexProvider;

// A fixed instant keeps these tests independent of the clock.
const Date now(1'750'000'000);
constexpr double hour = 3600;
constexpr double day = 86400;

TEST(CodexPlanTest, DisplayNames) {
  // Ids that name pro together with max, 500 or ultra map to "Pro 500", and the other pro ids here
  // map to "Pro", but "pro300" is only capitalised. Every other id has each space-separated word
  // capitalised and lowered after its first letter, and doubled spaces are kept.
  const std::pair<const char*, const char*> cases[] = {
      {"pro_max", "Pro 500"},     {"promax500", "Pro 500"}, {"Pro-Ultra", "Pro 500"},
      {"pro 500", "Pro 500"},     {"ProLite", "Pro"},       {"PRO-200", "Pro"},
      {"pro", "Pro"},             {"pro_100", "Pro"},       {"plus", "Plus"},
      {"team", "Team"},           {"ENTERPRISE", "Enterprise"},
      {"chatgpt_plus", "Chatgpt_plus"},  // words are split at white space only
      {"k12 TEAM  plan", "K12 Team  Plan"},
      {"pro300", "Pro300"},       {"", ""},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(displayPlanName(id), name) << id;
}

TEST(CodexPlanTest, PaidPlans) {
  // Matching ignores case. free, go and the empty id are unpaid, and the last three rows show that
  // containing a paid word such as team or plus is not enough.
  const std::pair<const char*, bool> cases[] = {
      {"Plus", true},       {"pro_lite", true}, {"chatgpt-pro", true}, {"plus_annual", true},
      {"team", true},       {"Enterprise", true}, {"edu-cation", true}, {"business", true},
      {"", false},          {"free", false},    {"FREE", false},       {"go", false},
      {"k12_team", false},  {"team_plus", false}, {"free_workspace", false},
  };
  for (const auto& [id, paid] : cases) EXPECT_EQ(isPaidPlan(id), paid) << id;
}

// One row of the membership table. note and expired are the expected presence of noteMetric and
// the expected membershipExpired flag.
struct MembershipCase {
  const char* name;
  std::optional<WhamResult> wham;
  std::optional<AccountCheckResult> accountCheck;
  JWTMetadata claims;
  std::optional<Date> expiry;  // the one "套餐到期" entry, or none
  bool note;
  bool expired;
};

// Builds a usage result that holds only a plan and an optional subscription date, with the plan
// passed through ShownText::clean.
WhamResult wham(std::optional<std::string> plan, std::optional<Date> until = std::nullopt) {
  WhamResult result;
  result.planType = ShownText::clean(plan);
  result.subscriptionUntil = until;
  return result;
}

// Fields in order: expiry date, active flag, tier.
AccountCheckResult accounts(std::optional<Date> until, std::optional<bool> active,
                            std::optional<std::string> tier = std::nullopt) {
  return AccountCheckResult{until, active, ShownText::clean(tier)};
}

// Claims of a plus login with the given subscription date.
JWTMetadata claimsUntil(std::optional<Date> until) { return JWTMetadata{"plus", "a@b.c", until}; }

TEST(CodexMembershipTest, ResolvesTheExpiryTheNoteAndTheExpiredFlag) {
  // Each row reads: usage answer, accounts check, claims, expected expiry, note, expired. The rows
  // pin these rules: an active subscription keeps a past date from counting as expired; a date
  // equal to now has passed; the accounts-check date beats the usage date; a paid plan with a past
  // claims date gets the stale-login note instead of an expiry; a free plan or an inactive
  // subscription is expired whatever its date; and the claims plan is never used to judge whether
  // the plan is paid.
  const MembershipCase cases[] = {
      {"active subscription keeps a past date from expiring", std::nullopt,
       accounts(now - day, true), {}, now - day, false, false},
      {"usage date an hour past", wham("plus", now - hour), std::nullopt, {}, now - hour, false,
       true},
      {"a date equal to now has passed", wham("plus", now), std::nullopt, {}, now, false, true},
      {"accounts-check date wins over the usage date", wham("plus", now + day),
       accounts(now + 2 * day, std::nullopt), {}, now + 2 * day, false, false},
      {"stale login of a paid plan", wham("plus"), std::nullopt, claimsUntil(now - 7 * day),
       std::nullopt, true, false},
      {"stale login, paid through the accounts check", std::nullopt,
       accounts(std::nullopt, true, "mystery"), claimsUntil(now - 7 * day), std::nullopt, true,
       false},
      {"claims date past and no plan known", std::nullopt, std::nullopt,
       claimsUntil(now - 7 * day), now - 7 * day, false, true},
      {"claims plan is not used to judge the plan", wham(std::nullopt), std::nullopt,
       JWTMetadata{"pro", std::nullopt, now - day}, now - day, false, true},
      {"claims date ahead of a paid plan", wham("pro"), std::nullopt, claimsUntil(now + day),
       now + day, false, false},
      {"accounts tier used when the usage has no plan", wham(std::nullopt),
       accounts(std::nullopt, std::nullopt, "Team"), claimsUntil(now - day), std::nullopt, true,
       false},
      {"free plan with a date next month", wham("free", now + 30 * day), std::nullopt, {},
       now + 30 * day, false, true},
      {"free plan in capitals from the accounts check", std::nullopt,
       accounts(std::nullopt, std::nullopt, "FREE"), {}, std::nullopt, false, true},
      {"no active subscription despite a date next month", std::nullopt,
       accounts(now + 30 * day, false), {}, now + 30 * day, false, true},
      {"nothing known", std::nullopt, std::nullopt, {}, std::nullopt, false, false},
  };
  // Each row checks the expiry's count, label, date and kind, then the note and the expired flag.
  for (const MembershipCase& c : cases) {
    const MembershipResolution result = resolveMembership(c.wham, c.accountCheck, c.claims, now);
    if (c.expiry) {
      ASSERT_EQ(result.expiries.size(), 1u) << c.name;
      EXPECT_EQ(result.expiries[0].label, "套餐到期") << c.name;
      EXPECT_EQ(result.expiries[0].date, *c.expiry) << c.name;
      EXPECT_EQ(result.expiries[0].kind, ExpiryKind::membership) << c.name;
    } else {
      EXPECT_TRUE(result.expiries.empty()) << c.name;
    }
    EXPECT_EQ(result.noteMetric.has_value(), c.note) << c.name;
    EXPECT_EQ(result.membershipExpired, c.expired) << c.name;
  }
}

TEST(CodexMembershipTest, StaleLoginNoteTellsHowToSync) {
  // A paid usage plan with a claims date a week in the past selects the note.
  const MembershipResolution result =
      resolveMembership(wham("plus"), std::nullopt, claimsUntil(now - 7 * day), now);
  ASSERT_TRUE(result.noteMetric);
  EXPECT_EQ(result.noteMetric->label, "会员状态");
  EXPECT_EQ(result.noteMetric->value, "已生效");
  EXPECT_EQ(result.noteMetric->detail,
            "本地登录凭据为续费前缓存，运行 codex logout && codex login 可同步最新到期日");
  EXPECT_FALSE(result.noteMetric->isCredits);
}

}  // namespace
}  // namespace meterly
