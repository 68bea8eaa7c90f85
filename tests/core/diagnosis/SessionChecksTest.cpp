/*
 * Checks evaluateSessionChecks, which reads a vendor and an optional session summary and returns
 * diagnostic items. With samples, it yields a context-size item first, then optional laziness and
 * prompt-cache items, with the cache item last. An unsupported vendor or a missing or empty
 * summary yields one fixed item instead. A shared builder starts from a summary with enough turns
 * and a modest context size. Each case changes only the fields its rule reads, so the other fields
 * keep the remaining items quiet.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/diagnosis/DiagnosisChecks.h"

namespace meterly {
namespace {

using namespace DegradationDiagnostics;
using S = DiagnosticSeverity;

// The defaults are 40 turns in seven days, 10 in the last day and a latest context of 20000
// tokens. `change` runs last, so a case can override any of them.
SessionDiagnosticsSummary summary(const std::function<void(SessionDiagnosticsSummary&)>& change) {
  SessionDiagnosticsSummary s;
  s.totalTurns7d = 40;
  s.recentTurns24h = 10;
  s.latestContextTokens = 20000;
  change(s);
  return s;
}

// The vendor is checked before the samples: Antigravity gets the unsupported item even with turns
// present. Zero turns, or no summary at all, gives the empty item, whose text names the vendor.
TEST(SessionChecks, FixedItemsWithoutSamples) {
  auto items = evaluateSessionChecks(Vendor::antigravity, summary([](auto&) {}));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "sess.unsupported");
  items = evaluateSessionChecks(Vendor::gpt, summary([](auto& s) { s.totalTurns7d = 0; }));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "sess.empty");
  EXPECT_EQ(items[0].summary,
            "近 7 天未扫描到 GPT 本地会话日志，完成几次对话后即可自动分析上下文腐烂与思考趋势。");
  EXPECT_EQ(evaluateSessionChecks(Vendor::claude, std::nullopt)[0].id, "sess.empty");
}

// The value is the larger of the latest and the recent peak context, shown in thousands to one
// decimal. So 149999 shows as 150.0K yet only warns, while 150000 is danger. A known window raises
// severity by share: 100000 of 128000 is 78% and already danger. A window of zero gives no share
// and leaves the plain warning.
TEST(SessionChecks, ContextRot) {
  struct Case {
    const char* name;
    SessionDiagnosticsSummary s;
    S severity;
    std::string value;
    std::string summary;
  };
  const std::vector<Case> cases{
      {"150000 is danger", summary([](auto& s) { s.peakRecentContextTokens = 150000; }), S::danger,
       "150.0K", "近期会话上下文已膨胀至 150.0K，超长上下文会显著拉低模型注意力与代码准确度。"},
      {"one less is warning", summary([](auto& s) { s.latestContextTokens = 149999; }), S::warning,
       "150.0K", "近期上下文已达 150.0K，正进入长上下文注意力衰减区。"},
      {"99999 passes", summary([](auto& s) {
         s.latestContextTokens = 99999;
         s.latestProject = ShownText::clean("meterly");
       }),
       S::pass, "100.0K", "项目 `meterly` 近期峰值上下文 100.0K，处于清爽高注意力区间。"},
      {"window share", summary([](auto& s) {
         s.peakRecentContextTokens = 100000;
         s.contextWindow = 128000;
       }),
       S::danger, "100.0K",
       "近期会话上下文已膨胀至 100.0K（占窗口 78%），超长上下文会显著拉低模型注意力与代码准确度。"},
      {"window zero ignored", summary([](auto& s) {
         s.latestContextTokens = 100000;
         s.contextWindow = 0;
       }),
       S::warning, "100.0K", "近期上下文已达 100.0K，正进入长上下文注意力衰减区。"},
  };
  for (const Case& c : cases) {
    const auto items = evaluateSessionChecks(Vendor::gpt, c.s);
    EXPECT_EQ(items[0].id, "sess.context_rot");
    EXPECT_EQ(items[0].severity, c.severity) << c.name;
    EXPECT_EQ(items[0].value, c.value) << c.name;
    EXPECT_EQ(items[0].summary, c.summary) << c.name;
  }
}

// Seven weekly turns are too few: the result is an info item with no judgement, despite a 99%
// drop. Reasoning must drop by more than half to warn: 60% warns, 50% passes. For Claude, a
// reasoning baseline of 199 is not used, and the thinking-block rate is compared instead; 10%
// against 50% warns. A rate of 20% is not judged low, so the output averages are used. GPT never
// falls back to the thinking rate, so with only rates set it gets no item.
TEST(SessionChecks, Laziness) {
  struct Case {
    const char* name;
    Vendor vendor;
    SessionDiagnosticsSummary s;
    std::optional<std::string> title;  // absent: no laziness item
    S severity = S::pass;
    std::string value;
  };
  const std::vector<Case> cases{
      {"too few turns", Vendor::gpt, summary([](auto& s) {
         s.totalTurns7d = 7;
         s.recentAvgReasoning = 10;
         s.baselineAvgReasoning = 1000;
       }),
       "思考与输出基线对比", S::info, "近 24h 10 轮"},
      {"reasoning drop 60%", Vendor::gpt, summary([](auto& s) {
         s.recentAvgReasoning = 400;
         s.baselineAvgReasoning = 1000;
       }),
       "思考深度趋势（近 24h vs 7d）", S::warning, "下降 60%"},
      {"reasoning drop 50%", Vendor::gpt, summary([](auto& s) {
         s.recentAvgReasoning = 500;
         s.baselineAvgReasoning = 1000;
       }),
       "思考深度趋势（近 24h vs 7d）", S::pass, "均 500"},
      {"baseline 199 falls to thinking rate", Vendor::claude, summary([](auto& s) {
         s.recentAvgReasoning = 1;
         s.baselineAvgReasoning = 199;
         s.recentThinkingRate = 0.1;
         s.baselineThinkingRate = 0.5;
       }),
       "思考块触发率（近 24h vs 7d）", S::warning, "10%"},
      {"thinking rate above the limit falls to output", Vendor::claude, summary([](auto& s) {
         s.recentThinkingRate = 0.2;
         s.baselineThinkingRate = 0.5;
         s.recentAvgOutput = 999.9;
         s.baselineAvgOutput = 1234.9;
       }),
       "输出完整度趋势（近 24h vs 7d）", S::pass, "均 999"},
      {"GPT never judges the thinking rate", Vendor::gpt, summary([](auto& s) {
         s.recentThinkingRate = 0.1;
         s.baselineThinkingRate = 0.5;
       }),
       std::nullopt},
      {"output drop", Vendor::gpt, summary([](auto& s) {
         s.recentAvgOutput = 300;
         s.baselineAvgOutput = 1000;
       }),
       "输出完整度趋势（近 24h vs 7d）", S::warning, "下降 70%"},
      {"recent above baseline", Vendor::gpt, summary([](auto& s) {
         s.recentAvgOutput = 2000;
         s.baselineAvgOutput = 1000;
       }),
       "输出完整度趋势（近 24h vs 7d）", S::pass, "均 2.0K"},
  };
  for (const Case& c : cases) {
    const auto items = evaluateSessionChecks(c.vendor, c.s);
    // Found by id because the item's position depends on which other items were built.
    const DiagnosticCheckItem* laziness = nullptr;
    for (const auto& item : items) {
      if (item.id == "sess.laziness") laziness = &item;
    }
    ASSERT_EQ(laziness != nullptr, c.title.has_value()) << c.name;
    if (!laziness) continue;
    EXPECT_EQ(laziness->title, *c.title) << c.name;
    EXPECT_EQ(laziness->severity, c.severity) << c.name;
    EXPECT_EQ(laziness->value, c.value) << c.name;
  }
  // Rerun for Claude; item 0 is the context check, so the laziness item is second.
  const auto rate = evaluateSessionChecks(Vendor::claude, cases[3].s);
  EXPECT_EQ(rate[1].summary,
            "近 24h 回复含思考块比例骤降至 10%（7 天基线 50%），可能思考功能未生效或被中转剥离。");
  // The recent 999.9 is cut to 999, while the baseline 1234.9 is shown in thousands as 1.2K.
  const auto output = evaluateSessionChecks(Vendor::claude, cases[4].s);
  EXPECT_EQ(output[1].summary, "近 24h 单轮均输出 999 tok，与近 7 天基线（1.2K）基本一致。");
}

// There is no item below three long-context turns or without a recent rate. Without a baseline,
// the recent rate alone decides: 24.6% warns and shows as 25%, while 30% passes. With a baseline,
// 50% warns against 85% but passes against 75%.
TEST(SessionChecks, PromptCache) {
  struct Case {
    int longTurns;
    std::optional<double> recent;
    std::optional<double> baseline;
    std::optional<S> severity;
    std::string value;
  };
  const std::vector<Case> cases{
      {2, 0.9, {}, std::nullopt, ""},    {3, std::nullopt, 0.9, std::nullopt, ""},
      {3, 0.246, {}, S::warning, "25%"}, {3, 0.5, 0.85, S::warning, "50%"},
      {3, 0.5, 0.75, S::pass, "50%"},    {3, 0.3, {}, S::pass, "30%"},
  };
  for (const Case& c : cases) {
    const auto items = evaluateSessionChecks(Vendor::gpt, summary([&](auto& s) {
                                               s.recentLongContextTurns = c.longTurns;
                                               s.recentCacheHitRate = c.recent;
                                               s.baselineCacheHitRate = c.baseline;
                                             }));
    // When the cache item is built, it is expected to be the last one.
    const bool present = items.back().id == "sess.cache";
    ASSERT_EQ(present, c.severity.has_value()) << c.longTurns << " " << c.recent.value_or(-1);
    if (!present) continue;
    EXPECT_EQ(items.back().severity, *c.severity);
    EXPECT_EQ(items.back().value, c.value);
  }
}

}  // namespace
}  // namespace meterly
