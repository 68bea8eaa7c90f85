// The report model, the verdict and the plain-text report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagnosisTestItems.h"
#include "core/diagnosis/DiagnosisEvaluation.h"
#include "core/diagnosis/DiagnosisText.h"
#include "core/diagnosis/DiagnosticReport.h"
#include "core/probe/LiveProbeResult.h"
#include "support/EndpointsOverride.h"
#include "support/FixedClock.h"
#include "support/ScopedTimeZone.h"

namespace meterly {
namespace {

using DegradationDiagnostics::verdictOf;
using S = DiagnosticSeverity;
using E = DiagnosticEvidence;
using C = DiagnosticCategory;
using test::item;

// Severities order as pass < info < warning < danger, with raw values 0 to 3. Values outside that
// range, and category names in another case, do not parse.
TEST(DiagnosticModel, EnumerationsKeepTheirRawValuesOrderAndTexts) {
  EXPECT_LT(S::pass, S::info);
  EXPECT_LT(S::info, S::warning);
  EXPECT_LT(S::warning, S::danger);
  EXPECT_EQ(severityFromRawValue(3), S::danger);
  EXPECT_EQ(severityFromRawValue(0), S::pass);
  EXPECT_EQ(severityFromRawValue(4), std::nullopt);
  EXPECT_EQ(severityFromRawValue(-1), std::nullopt);
  EXPECT_EQ(fromRawValue<DiagnosticCategory>("Network"), std::nullopt);
  EXPECT_EQ(fromRawValue<DiagnosticCategory>("session"), C::session);
  EXPECT_EQ(fromRawValue<DiagnosticEvidence>("note"), E::note);
  EXPECT_EQ(fromRawValue<DiagnosticVerdictLevel>("mild"), DiagnosticVerdictLevel::mild);

  // allCases fixes the category order, and the exported report follows it for its sections.
  const std::vector<C> order(allCases<C>().begin(), allCases<C>().end());
  EXPECT_EQ(order, (std::vector<C>{C::network, C::config, C::session, C::service}));
  EXPECT_EQ(title(C::service), "官方服务与额度");
  EXPECT_EQ(label(E::suspected), "风险");
  EXPECT_EQ(mark(S::info), "ℹ️");
  EXPECT_EQ(dot(DiagnosticVerdictLevel::degraded), "🔴");
}

TEST(DiagnosticModel, CountsAndHighestSeverity) {
  DiagnosticReport report;
  // An empty report's highest severity is pass.
  EXPECT_EQ(report.highestSeverity(), S::pass);
  report.items = {item("a", S::info), item("b", S::info)};
  // Info items count as none of danger, warning or pass.
  EXPECT_EQ(report.dangerCount() + report.warningCount() + report.passCount(), 0);
  EXPECT_EQ(report.highestSeverity(), S::info);
  report.items = {item("a", S::danger), item("b", S::pass), item("c", S::warning),
                  item("d", S::danger)};
  EXPECT_EQ(report.dangerCount(), 2);
  EXPECT_EQ(report.warningCount(), 1);
  EXPECT_EQ(report.passCount(), 1);
  EXPECT_EQ(report.highestSeverity(), S::danger);

  // An absent advice and an empty ItemText are different values, so these two items compare
  // unequal.
  DiagnosticCheckItem none = item("x", S::pass);
  DiagnosticCheckItem empty = none;
  empty.advice = ItemText();
  EXPECT_NE(none, empty);
}

TEST(DiagnosisVerdict, ScoresAndWordsFollowTheItems) {
  struct Case {
    const char* name;
    std::vector<DiagnosticCheckItem> items;
    int score;
    DiagnosticVerdictLevel level;
    std::string title;
    std::string subtitle;
  };
  // Scores start at 100; each warning costs 12 and each danger 28, whatever its evidence. A
  // warning plus two dangers gives 100 - 12 - 56 = 32, and three dangers with two warnings give
  // -8, clamped to 0. Here 100 and 88 are healthy, 76 and 64 mild and 52 degraded, and any danger
  // makes the report degraded even at 72. A confirmed danger selects the strongest title.
  // Subtitles name at most two titles: confirmed dangers first, then other dangers, then warnings.
  const std::vector<Case> cases{
      {"info only",
       {item("a", S::info), item("b", S::pass)},
       100,
       DiagnosticVerdictLevel::healthy,
       "脑子很清醒",
       "网络、配置、上下文与官方状态均无异常；如果还是写不对，可以检查下提示词 😉"},
      {"one warning",
       {item("a", S::pass), item("w", S::warning)},
       88,
       DiagnosticVerdictLevel::healthy,
       "脑子很清醒",
       "整体状态健康，仅发现 1 项轻微提醒（标题 w）"},
      {"two warnings",
       {item("w1", S::warning), item("w2", S::warning)},
       76,
       DiagnosticVerdictLevel::mild,
       "轻微犯迷糊",
       "发现 2 项拖后腿因素：标题 w1、标题 w2"},
      {"three warnings",
       {item("w1", S::warning), item("w2", S::warning), item("w3", S::warning)},
       64,
       DiagnosticVerdictLevel::mild,
       "轻微犯迷糊",
       "发现 3 项拖后腿因素：标题 w1、标题 w2"},
      {"four warnings",
       {item("w1", S::warning), item("w2", S::warning), item("w3", S::warning),
        item("w4", S::warning)},
       52,
       DiagnosticVerdictLevel::degraded,
       "高降智风险",
       "重点关注：标题 w1、标题 w2，按下方建议处理后通常可立刻恢复"},
      {"suspected danger first, confirmed danger later",
       {item("w", S::warning), item("d1", S::danger, E::suspected),
        item("d2", S::danger, E::confirmed)},
       32,
       DiagnosticVerdictLevel::degraded,
       "破案！存在降智实锤",
       "重点关注：标题 d2、标题 d1，按下方建议处理后通常可立刻恢复"},
      {"one danger with a high score",
       {item("d", S::danger, E::suspected)},
       72,
       DiagnosticVerdictLevel::degraded,
       "高降智风险",
       "重点关注：标题 d，按下方建议处理后通常可立刻恢复"},
      {"below zero is clamped",
       {item("d1", S::danger, E::confirmed), item("d2", S::danger, E::confirmed),
        item("d3", S::danger, E::confirmed), item("w1", S::warning), item("w2", S::warning)},
       0,
       DiagnosticVerdictLevel::degraded,
       "破案！存在降智实锤",
       "重点关注：标题 d1、标题 d2，按下方建议处理后通常可立刻恢复"},
  };
  for (const Case& c : cases) {
    const auto verdict = verdictOf(c.items);
    EXPECT_EQ(verdict.score, c.score) << c.name;
    EXPECT_EQ(verdict.level, c.level) << c.name;
    EXPECT_EQ(verdict.title, c.title) << c.name;
    EXPECT_EQ(verdict.subtitle, c.subtitle) << c.name;
  }
}

class ReportText : public ::testing::Test {
 protected:
  // A POSIX zone string for UTC+8, so checkedAt prints as local 09:05 on any machine.
  test::ScopedTimeZone zone{"CST-8"};
  // The footer shows this site's host without its scheme or port.
  test::EndpointsOverride endpoints{{"appSite", "https://meterly.example:8443"}};
  const Date now = test::utc("2025-03-14T01:05:00Z");  // 09:05 in UTC+8

  // Score, level and texts come from verdictOf, so each expected header matches what the verdict
  // rules give for the items.
  DiagnosticReport report(std::vector<DiagnosticCheckItem> items) const {
    DiagnosticReport made;
    made.vendor = Vendor::claude;
    made.items = std::move(items);
    auto verdict = verdictOf(made.items);
    made.score = verdict.score;
    made.level = verdict.level;
    made.verdictTitle = verdict.title;
    made.verdictSubtitle = verdict.subtitle;
    made.checkedAt = now;
    return made;
  }
};

TEST_F(ReportText, WholeReportGroupsItemsByCategory) {
  auto region = item("net.region", S::pass, E::normal, C::network);
  region.title = "出口地区与延迟";
  region.value = "JP · 120ms";
  region.summary = "目标 claude.ai 经 JP 直达。";
  auto status = item("svc.status", S::warning, E::confirmed, C::service);
  status.title = "官方服务健康度";
  status.value = "Minor";
  status.summary = DiagnosisText::piece("第一行\n第二行");  // a line break cannot enter an item
  status.advice = ItemText("稍后再试。");
  auto model = item("cfg.model", S::danger, E::confirmed, C::config);
  model.title = "服务端实际返回模型";
  model.value = "claude-haiku";
  model.summary = "抓到模型回退！";
  model.advice = ItemText();
  auto drift = item("net.drift", S::info, E::note, C::network);
  drift.title = "出口节点稳定性";
  drift.value = "已建立基线";
  drift.summary = "首次记录。";

  // The score is 100 - 12 - 28 = 60 from one warning and one danger. Sections follow the category
  // order and skip the empty session category, and items keep their input order within a section.
  // The summary's line break becomes a space. An advice line appears only for a nonempty advice,
  // so the model item's empty ItemText prints none.
  const std::string expected =
      "Meterly AI 降智排查单 · Claude\n"
      "🔴 综合评分：60/100 · 破案！存在降智实锤\n"
      "结论：重点关注：服务端实际返回模型、官方服务健康度，按下方建议处理后通常可立刻恢复\n"
      "体检时间：2025-03-14 09:05\n"
      "\n"
      "【网络与 IP 纯净度】\n"
      "- ✅ [正常] 出口地区与延迟：JP · 120ms\n"
      "  目标 claude.ai 经 JP 直达。\n"
      "- ℹ️ [参考] 出口节点稳定性：已建立基线\n"
      "  首次记录。\n"
      "\n"
      "【模型与本地配置】\n"
      "- ❌ [实锤] 服务端实际返回模型：claude-haiku\n"
      "  抓到模型回退！\n"
      "\n"
      "【官方服务与额度】\n"
      "- ⚠️ [实锤] 官方服务健康度：Minor\n"
      "  第一行 第二行\n"
      "  建议：稍后再试。\n"
      "\n"
      "— 纯本地只读体检 · 0 Token 消耗 · Generated by meterly.example";
  EXPECT_EQ(report({region, status, model, drift}).exportText(), expected);
}

TEST_F(ReportText, EmptyReportAndProbeBlock) {
  const DiagnosticReport empty = report({});
  // With no items there is no section at all; the blank line after the header leads straight to
  // the footer.
  const std::string head =
      "Meterly AI 降智排查单 · Claude\n"
      "🟢 综合评分：100/100 · 脑子很清醒\n"
      "结论：网络、配置、上下文与官方状态均无异常；如果还是写不对，可以检查下提示词 😉\n"
      "体检时间：2025-03-14 09:05\n"
      "\n";
  const std::string footer = "— 纯本地只读体检 · 0 Token 消耗 · Generated by meterly.example";
  EXPECT_EQ(empty.exportText(), head + footer);

  LiveProbeResult probe;
  probe.status = LiveProbeStatus::passed;
  probe.headline = "答对了";
  probe.challengeSummary = "1+1";
  probe.expectedAnswer = 2;
  probe.actualAnswer = 2;
  probe.detail = "正常。";
  probe.elapsedMs = 1500;
  // A probe's block goes between the header and the footer, followed by a blank line. The optional
  // overload gives the same text as the pointer one, and an empty optional gives the same text as
  // no probe.
  EXPECT_EQ(empty.exportText(&probe), head + probe.exportBlock() + "\n\n" + footer);
  EXPECT_EQ(empty.exportText(std::optional<LiveProbeResult>(probe)), empty.exportText(&probe));
  EXPECT_EQ(empty.exportText(std::optional<LiveProbeResult>()), empty.exportText());
}

TEST_F(ReportText, ServiceOnlyZeroScoreAndControlCharacters) {
  std::vector<DiagnosticCheckItem> items;
  for (int i = 0; i < 4; ++i) {
    // Four confirmed dangers make 100 - 112, clamped to 0, and only the service section is
    // printed.
    items.push_back(item("svc." + std::to_string(i), S::danger, E::confirmed, C::service));
  }
  // An item's text is cleaned where it entered; the report's last guard still drops what
  // reaches it in the other texts.
  items[0].summary = DiagnosisText::piece("事件：\x1b]0;title\x07\x1b[31m红字\x1b[0m\ttab\r");
  DiagnosticReport made = report(items);
  made.verdictSubtitle = "事件：\x1b]0;title\x07\x1b[31m红字\x1b[0m\ttab\r";
  const std::string text = made.exportText();
  EXPECT_NE(text.find("\n🔴 综合评分：0/100 · "), std::string::npos);
  EXPECT_NE(text.find("\n\n【官方服务与额度】\n"), std::string::npos);
  EXPECT_EQ(text.find("【网络"), std::string::npos);
  // In the item summary the escape and bell bytes are gone, and both the tab and the carriage
  // return became spaces.
  EXPECT_NE(text.find("  事件：]0;title[31m红字[0m tab \n"), std::string::npos) << text;
  // In the conclusion the same bytes are gone, but the tab stays and the carriage return is
  // dropped rather than replaced.
  EXPECT_NE(text.find("结论：事件：]0;title[31m红字[0m\ttab\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.back(), 'e');  // ends with the footer's host, no line feed
}

TEST_F(ReportText, FooterNamesMeterlyWithoutASite) {
  // With no site configured, the footer falls back to the product name.
  endpoints.set("appSite", "");
  EXPECT_TRUE(report({}).exportText().ends_with("Generated by Meterly"));
}

}  // namespace
}  // namespace meterly
