/*
 * Checks the client's pure helpers with no network involved. It covers action raw values and their
 * campaigns, the Shanghai day string, plan-tier normalization, UTM tagging of purchase links, and
 * the event payload with its base parameters.
 */
#include <gtest/gtest.h>

#include "BuildInfo.h"
#include "core/analytics/Analytics.h"
#include "platform/OsInfo.h"

namespace meterly {
namespace {

using nlohmann::json;

TEST(AnalyticsAction, RawValuesAndCampaigns) {
  struct Case { AnalyticsAction action; const char* raw; const char* campaign; };
  // Raw values are snake_case. Renew and expiry renewal share the renew campaign; top-up and
  // credits-plus share topup.
  for (const Case& t : {Case{AnalyticsAction::renew, "renew", "renew"},
                        Case{AnalyticsAction::expiryRenew, "expiry_renew", "renew"},
                        Case{AnalyticsAction::upgrade, "upgrade", "upgrade"},
                        Case{AnalyticsAction::topup, "topup", "topup"},
                        Case{AnalyticsAction::creditsPlus, "credits_plus", "topup"}}) {
    EXPECT_EQ(rawValue(t.action), t.raw);
    EXPECT_EQ(campaign(t.action), t.campaign);
    EXPECT_EQ(fromRawValue<AnalyticsAction>(t.raw), t.action);
  }
  // Parsing is exact, so both the camelCase case name and a capitalized value are rejected.
  EXPECT_FALSE(fromRawValue<AnalyticsAction>("creditsPlus"));
  EXPECT_FALSE(fromRawValue<AnalyticsAction>("Renew"));
}

TEST(Analytics, DayStringIsTheShanghaiCalendarDay) {
  // Shanghai is eight hours ahead: 16:00 UTC already starts the next day there.
  EXPECT_EQ(Analytics::dayString(Date(1'767'630'599)), "2026-01-06");
  EXPECT_EQ(Analytics::dayString(Date(1'767'628'799)), "2026-01-05");  // 15:59:59 UTC
  EXPECT_EQ(Analytics::dayString(Date(1'767'628'800)), "2026-01-06");  // 16:00:00 UTC
}

TEST(Analytics, NormalizePlanTier) {
  // Tiers are lowercased and cut to 32 characters, with no trimming. Each character outside a-z,
  // 0-9 and underscore becomes one underscore. Each of the three Chinese characters gives a single
  // underscore although it takes three bytes, and an invalid byte also gives one.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "unknown"},
      {"", "unknown"},
      {"Pro Plus", "pro_plus"},
      {" team ", "_team_"},
      {"a-b.c/D_9", "a_b_c_d_9"},
      {std::string(40, 'x'), std::string(32, 'x')},
      {"专业版", "___"},
      {"\xff" "a", "_a"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(Analytics::normalizePlanTier(input), expected) << input.value_or("<absent>");
  }
}

TEST(Analytics, AttributedURL) {
  struct Case { const char* url; AnalyticsAction action; Vendor vendor; const char* expected; };
  // Missing utm parameters are appended after the existing query, and an existing utm_source is
  // kept, not replaced. utm_content joins the action's raw value and the vendor. Text that is not
  // a URL comes back unchanged.
  const Case cases[] = {
      {"https://shop.example/buy", AnalyticsAction::creditsPlus, Vendor::gpt,
       "https://shop.example/buy?utm_source=meterly&utm_medium=linux_app&utm_campaign=topup&"
       "utm_content=credits_plus_gpt"},
      {"https://shop.example/buy?plan=pro&utm_source=mine", AnalyticsAction::expiryRenew,
       Vendor::claude,
       "https://shop.example/buy?plan=pro&utm_source=mine&utm_medium=linux_app&"
       "utm_campaign=renew&utm_content=expiry_renew_claude"},
      {"not a url", AnalyticsAction::upgrade, Vendor::antigravity, "not a url"},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(Analytics::attributedURL(t.url, t.action, t.vendor), t.expected) << t.url;
  }
}

// The base holds six parameters: session_id as a string of seconds, engagement_time_msec 100,
// app_version, os_version, arch and platform. The caller's platform overrides the base one, and
// vendor adds a seventh.
TEST(Analytics, PayloadMergesCallerParametersOverTheBase) {
  const json body = Analytics::buildPayload("cta_click", {{"platform", "mine"}, {"vendor", "gpt"}},
                                            "client-1", 1'760'000'000);
  const json params = body.at("events").at(0).at("params");
  EXPECT_EQ(body.at("client_id"), "client-1");
  EXPECT_EQ(body.at("events").size(), 1u);
  EXPECT_EQ(body.at("events").at(0).at("name"), "cta_click");
  EXPECT_EQ(params.at("session_id"), "1760000000");
  EXPECT_EQ(params.at("engagement_time_msec"), 100);
  EXPECT_EQ(params.at("app_version"), BuildInfo::version);
  EXPECT_EQ(params.at("os_version"), OsInfo::osVersion());
  EXPECT_EQ(params.at("arch"), OsInfo::architecture());
  EXPECT_EQ(params.at("platform"), "mine");
  EXPECT_EQ(params.at("vendor"), "gpt");
  EXPECT_EQ(params.size(), 7u);
}

}  // namespace
}  // namespace meterly
