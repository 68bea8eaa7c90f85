#include "providers/antigravity/AntigravityParsers.h"
#include "core/util/Plausible.h"

#include <gtest/gtest.h>

namespace meterly::AntigravityProvider {
namespace {

struct Row {
  std::string title;
  double used;
  std::optional<double> reset = std::nullopt;
  std::optional<std::string> note = std::nullopt;
};

std::vector<Row> rows(const std::vector<QuotaWindow>& windows) {
  std::vector<Row> result;
  for (const auto& w : windows) {
    result.push_back({w.title, w.usedPercent,
                      w.resetsAt ? std::optional(w.resetsAt->seconds) : std::nullopt, w.note});
  }
  return result;
}

void expectRows(const std::vector<QuotaWindow>& windows, const std::vector<Row>& expected) {
  const auto actual = rows(windows);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(actual[i].title, expected[i].title);
    EXPECT_DOUBLE_EQ(actual[i].used, expected[i].used);
    EXPECT_EQ(actual[i].reset, expected[i].reset);
    EXPECT_EQ(actual[i].note, expected[i].note);
  }
}

TEST(AntigravityNames, GroupWindowAndTierNames) {
  struct Case {
    std::string name, expected;
  };
  for (const auto& [name, expected] : std::vector<Case>{{"Gemini Models", "Gemini"},
                                                        {"claude and gpt", "Claude / GPT"},
                                                        {"GPT-OSS", "Claude / GPT"},
                                                        {"3P models", "Claude / GPT"},
                                                        {"  Other\n", "Other"},
                                                        {"\u3000Other\u00a0", "Other"},
                                                        {"", ""}}) {
    EXPECT_EQ(shortGroupName(name), expected) << name;
  }

  struct WindowCase {
    std::optional<std::string> display;
    std::string window, expected;
  };
  for (const auto& c : std::vector<WindowCase>{{std::nullopt, "5h", "5 小时窗口"},
                                               {"5-Hour limit", "x", "5 小时窗口"},
                                               {std::nullopt, "7d", "每周"},
                                               {"Weekly", "", "每周"},
                                               {std::nullopt, "daily", "每日"},
                                               {std::nullopt, "1d", "每日"},
                                               {" Gemini Pro ", "abc", "Gemini Pro"},
                                               {"  ", "abc", "abc"},
                                               {std::nullopt, "", ""}}) {
    EXPECT_EQ(formatBucketWindow(c.display, c.window), c.expected) << c.window;
  }

  for (const auto& [tier, expected] :
       std::vector<Case>{{"g1-ultra-tier", "Google AI Ultra"},
                         {"ULTRA pro", "Google AI Ultra"},
                         {"g1-pro-tier", "Google AI Pro"},
                         {"free-tier", "Free"},
                         {"Starter", "Free"},
                         {"enterprise", "enterprise"}}) {
    EXPECT_EQ(formatTierName(tier), expected) << tier;
  }
}

TEST(AntigravityQuotaSummary, BuildsTitledWindowsOnce) {
  const Json summary = Json::parse(R"({
    "paidTier": {"id": "g1-pro-tier", "name": "Pro"},
    "tier": "free",
    "groups": [
      {"displayName": "Gemini Models", "buckets": [
        {"window": "5h", "remainingFraction": 0.25, "resetTime": "2025-01-01T00:00:00Z"},
        {"window": "7d", "remainingFraction": "0.5", "resetTime": {"seconds": 1735689600}},
        {"bucketId": "x", "displayName": "Gemini 3 Pro", "remainingFraction": 1.5},
        {"id": "y", "displayName": "5 hour", "remainingFraction": -1},
        {},
        {"displayName": "Gemini 3 Pro", "remainingFraction": 0.9}
      ]},
      {"buckets": [{}, {"window": "custom", "remainingFraction": 0}]},
      {"name": "Claude and GPT", "buckets": [{"window": "weekly"}]},
      {"displayName": "מודלים ניסיוניים", "buckets": [{"window": "5h", "remainingFraction": 0.5}]},
      {"name": "Broken", "buckets": [1, 2]}
    ]
  })");
  const auto parsed = parseQuotaSummary(summary);
  EXPECT_EQ(parsed.tier, "g1-pro-tier");
  expectRows(parsed.windows, {{"Gemini · 5 小时窗口", 75, 1735689600},
                              {"Gemini · 每周", 50, 1735689600},
                              {"Gemini 3 Pro", 0},  // already names the group
                              {"Gemini", 100},      // no label at all
                              {"模型额度", 100},
                              {"custom", 100},
                              {"Claude / GPT · 每周", 100},
                              // A group named by the answer is kept apart from our label.
                              {"\u2068מודלים ניסיוניים\u2069 · 5 小时窗口", 50}});

  // The same summary inside "response" reads the same.
  const auto wrapped = parseQuotaSummary(Json{{"response", summary}});
  EXPECT_EQ(wrapped.tier, parsed.tier);
  ASSERT_EQ(wrapped.windows.size(), parsed.windows.size());
  for (std::size_t i = 0; i < parsed.windows.size(); ++i) {
    EXPECT_EQ(wrapped.windows[i].title, parsed.windows[i].title);
  }
}

TEST(AntigravityQuotaSummary, TierFallsBackInOrder) {
  struct Case {
    const char* json;
    std::optional<std::string> tier;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"paidTier": {"name": "Pro"}, "tier": "free"})", "Pro"},
           {R"({"paidTier": {"id": "", "name": "Pro"}})", ""},  // present text wins, even empty
           {R"({"paidTier": {"id": 7}})", "7"},
           {R"({"paidTier": "pro", "tier": "free"})", "free"},
           {R"({"tier": ["free"]})", std::nullopt},
           {R"({"groups": "none"})", std::nullopt}}) {
    const auto parsed = parseQuotaSummary(Json::parse(c.json));
    EXPECT_EQ(parsed.tier, c.tier) << c.json;
    EXPECT_TRUE(parsed.windows.empty());
  }
}

TEST(AntigravityModelConfigs, SkipsConfigsWithoutQuotaAndRepeatedTitles) {
  const auto windows = parseModelConfigs(Json::parse(R"([
    {"label": "Gemini 3 Pro", "quotaInfo": {"remainingFraction": 0.2, "resetTime": 1735689600000}},
    {"label": "No quota"},
    {"label": "Broken quota", "quotaInfo": 1},
    {"modelOrAlias": {"model": "MODEL_X"}, "quotaInfo": {}},
    {"quotaInfo": {"remainingFraction": 1}},
    {"label": "Gemini 3 Pro", "quotaInfo": {"remainingFraction": 1}}
  ])"));
  expectRows(windows, {{"Gemini 3 Pro", 80, 1735689600}, {"MODEL_X", 100}, {"模型", 0}});
  EXPECT_TRUE(parseModelConfigs(Json::parse(R"([{"quotaInfo": {}}, 3])")).empty());
  EXPECT_TRUE(parseModelConfigs(Json::parse(R"({"quotaInfo": {}})")).empty());
}

TEST(AntigravityUserStatus, HeadlinePlanExpiryAndCredits) {
  const auto status = parseUserStatus(Json::parse(R"({"userStatus": {
    "email": "dev@example.com",
    "userTier": {"name": "ignored"},
    "planStatus": {
      "availablePromptCredits": 125, "availableFlowCredits": "900.9",
      "billingPeriodEnd": "2025-02-01T00:00:00Z",
      "planInfo": {"planName": "Pro", "monthlyPromptCredits": 500, "monthlyFlowCredits": 600.7,
                   "expires": 1735689600}
    },
    "cascadeModelConfigData": {"clientModelConfigs": [
      {"label": "Claude Sonnet", "quotaInfo": {"remainingFraction": 0.5}}]}
  }})"));
  EXPECT_EQ(status.headline, "套餐：Pro · dev@example.com");
  EXPECT_EQ(status.planType, "Pro");
  ASSERT_EQ(status.expiries.size(), 1u);
  EXPECT_EQ(status.expiries[0].label, "套餐周期到期");
  EXPECT_EQ(status.expiries[0].date.seconds, 1735689600);  // planInfo.expires before billingPeriodEnd
  EXPECT_EQ(status.expiries[0].kind, ExpiryKind::membership);
  expectRows(status.windows, {{"Claude Sonnet", 50},
                              {"Prompt Credits", 75, 1735689600, "剩余 125 / 500"},
                              {"Flow Credits", 0, 1735689600, "剩余 900 / 600"}});
  EXPECT_TRUE(status.metrics.empty());
}

TEST(AntigravityUserStatus, CreditsEdgeCases) {
  struct Case {
    const char* planStatus;
    std::vector<Row> windows;
  };
  for (const auto& c : std::vector<Case>{
           // Nothing available named: everything used.
           {R"({"planInfo": {"monthlyPromptCredits": 500}})", {{"Prompt Credits", 100, {}, "剩余 0 / 500"}}},
           {R"({"availablePromptCredits": -1, "planInfo": {"monthlyPromptCredits": 500}})", {}},
           {R"({"availablePromptCredits": "many", "planInfo": {"monthlyPromptCredits": 500}})", {}},
           {R"({"availableFlowCredits": 5, "planInfo": {"monthlyFlowCredits": 0}})", {}},
           {R"({"planInfo": {"monthlyFlowCredits": "1e300"}, "availableFlowCredits": 1e300})",
            {{"Flow Credits", 0, {}, "剩余 — / —"}}},
       }) {
    const Json answer = Json{{"planStatus", Json::parse(c.planStatus)}};
    SCOPED_TRACE(c.planStatus);
    expectRows(parseUserStatus(answer).windows, c.windows);
  }
}

// Credits no account holds read as unknown, and so does the share worked out from them; sensible
// ones give a share that is shown.
TEST(AntigravityUserStatus, AbsurdCreditsReadAsUnknown) {
  struct Case {
    const char* planStatus;
    const char* note;
    std::optional<double> shown;  // the share the dump and the panel show
  };
  for (const auto& c : std::vector<Case>{
           {R"({"availablePromptCredits": 125, "planInfo": {"monthlyPromptCredits": 500}})",
            "剩余 125 / 500", 75},
           {R"({"availablePromptCredits": 1e308, "planInfo": {"monthlyPromptCredits": 500}})",
            "剩余 — / 500", std::nullopt},
           {R"({"availablePromptCredits": 0, "planInfo": {"monthlyPromptCredits": 1e308}})",
            "剩余 0 / —", std::nullopt},
           {R"({"availablePromptCredits": -0.5, "planInfo": {"monthlyPromptCredits": 1e12}})",
            nullptr, std::nullopt},
           {R"({"availablePromptCredits": 0.4, "planInfo": {"monthlyPromptCredits": 4e11}})",
            "剩余 0 / 400000000000", 100 - 1e-10},
       }) {
    SCOPED_TRACE(c.planStatus);
    const auto windows = parseUserStatus(Json{{"planStatus", Json::parse(c.planStatus)}}).windows;
    if (c.note == nullptr) {
      EXPECT_TRUE(windows.empty());
      continue;
    }
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].note, c.note);
    const std::optional<double> shown = Plausible::usedPercent(windows[0]);
    ASSERT_EQ(shown.has_value(), c.shown.has_value());
    if (shown) {
      EXPECT_NEAR(*shown, *c.shown, 1e-9);
    }
  }
}

TEST(AntigravityUserStatus, HeadlineAndMetricFallbacks) {
  struct Case {
    const char* json;
    std::optional<std::string> headline, planType;
    std::size_t metrics;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"userTier": {"name": "Free"}, "cascadeModelConfigData": {}})", "套餐：Free",
            "Free", 1},
           {R"({"planStatus": {"planInfo": {"planName": ""}}, "email": "a@b.c"})", "a@b.c", "", 0},
           {R"({"email": ""})", std::nullopt, std::nullopt, 0},
           {R"({"cascadeModelConfigData": {"clientModelConfigs": [{"label": "x"}]}})",
            std::nullopt, std::nullopt, 1},
       }) {
    const auto status = parseUserStatus(Json::parse(c.json));
    EXPECT_EQ(status.headline, c.headline) << c.json;
    EXPECT_EQ(status.planType, c.planType) << c.json;
    EXPECT_TRUE(status.windows.empty());
    ASSERT_EQ(status.metrics.size(), c.metrics) << c.json;
    if (c.metrics) {
      EXPECT_EQ(status.metrics[0].label, "额度");
      EXPECT_EQ(status.metrics[0].value, "未返回额度信息");
      EXPECT_FALSE(status.metrics[0].isCredits);
    }
  }
}

}  // namespace
}  // namespace meterly::AntigravityProvider
