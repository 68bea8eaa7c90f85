/*
 * Checks evaluateServiceAndQuotaChecks. It turns an optional quota snapshot, an optional official
 * radar snapshot and an optional benchmark snapshot into check items for one vendor at a fixed
 * time. In every case here the first item is the status check, which is built even when nothing
 * was fetched. At most one further item follows it: a quota, benchmark or radar check, depending
 * on which input is given. Each test is table-driven: small builders fill only the fields a rule
 * reads, and a loop compares id, title, severity, value and summary, naming the case on failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnosis/DiagnosisChecks.h"
#include "support/FixedClock.h"
#include "support/ShownList.h"

namespace meterly {
namespace {

using namespace DegradationDiagnostics;
using S = DiagnosticSeverity;

// A fixed instant passed as `now`, so no result depends on the wall clock.
const Date now = test::utc("2025-03-14T12:00:00Z");

// The verdict text is fixed because the radar item's summary quotes it, as the expected radar
// summary in BenchmarkAndRadar shows.
OfficialRadarSnapshot radarWith(std::optional<OfficialServiceStatus> status) {
  OfficialRadarSnapshot radar;
  radar.verdict = ShownText::literal("大概率重置");
  radar.serviceStatus = std::move(status);
  return radar;
}

// Only the indicator, components and incident vary. The summary text is the same every time, so
// cases whose value or summary echoes it can be told apart from those that use fixed wording.
OfficialServiceStatus status(std::string indicator, std::vector<std::string> components = {},
                             std::optional<std::string> incident = {}) {
  OfficialServiceStatus s;
  s.indicator = ShownText::clean(std::move(indicator));
  s.summary = ShownText::literal("Partial Outage");
  s.degradedComponents = test::shownList(components);
  s.incidentTitle = ShownText::clean(std::move(incident));
  return s;
}

// Degraded components switch the title to the component form, and the indicator picks the
// severity. Without components, the status summary becomes the value. The indicator is matched as
// written: "Major" is not "major" and gets only a warning. An incident given as an empty string
// still adds its empty bracket, while no incident adds nothing.
TEST(ServiceChecks, OfficialStatus) {
  struct Case {
    std::optional<OfficialRadarSnapshot> radar;
    std::string title;
    S severity;
    std::string value;
    std::string summary;
  };
  const std::vector<Case> cases{
      {std::nullopt, "官方服务健康度", S::info, "未拉取",
       "暂未获取到官方状态页数据，点右上角刷新可重试同步。"},
      {radarWith(std::nullopt), "官方服务健康度", S::info, "未拉取",
       "暂未获取到官方状态页数据，点右上角刷新可重试同步。"},
      {radarWith(status("minor", {"A", "B"})), "官方子组件状态", S::warning, "性能降级",
       "官方状态页报告异常组件：A、B。"},
      {radarWith(status("major", {"API"}, "")), "官方子组件状态", S::danger, "组件故障",
       "官方状态页报告异常组件：API（事件：）。"},
      {radarWith(status("critical", {}, "Elevated errors")), "官方服务健康度", S::danger,
       "Partial Outage",
       "官方状态页处于「Partial Outage」：Elevated errors，高负载期间可能出现响应变慢或质量波动。"},
      {radarWith(status("Major")), "官方服务健康度", S::warning, "Partial Outage",
       "官方状态页处于「Partial Outage」，高负载期间可能出现响应变慢或质量波动。"},
      {radarWith(status("none")), "官方服务健康度", S::pass, "全部正常",
       "Partial Outage，暂未监测到官方子组件性能降级或事故。"},
  };
  // Neither quota nor benchmark data is passed, so the status item must be the only one.
  for (const Case& c : cases) {
    const auto items =
        evaluateServiceAndQuotaChecks(Vendor::gpt, std::nullopt, c.radar, std::nullopt, now);
    ASSERT_EQ(items.size(), 1u) << c.value;
    EXPECT_EQ(items[0].id, "svc.status");
    EXPECT_EQ(items[0].title, c.title) << c.value;
    EXPECT_EQ(items[0].severity, c.severity) << c.value;
    EXPECT_EQ(items[0].value, c.value);
    EXPECT_EQ(items[0].summary, c.summary);
  }
}

// Each pair becomes one quota window, kept in order; the order matters because a summary names a
// window.
ProviderSnapshot snapshotOf(ProviderKind kind,
                            std::vector<std::pair<std::string, double>> windows) {
  ProviderSnapshot snapshot;
  snapshot.kind = kind;
  for (auto& [title, used] : windows) {
    QuotaWindow window;
    window.title = ShownText::clean(title);
    window.usedPercent = used;
    snapshot.windows.push_back(window);
  }
  return snapshot;
}

// Read in order, the cases show what outranks what. An error state hides the quota item even with
// the limit reached. A free plan or an expired membership gives danger before any window is
// weighed, and a reached limit outranks the Claude-only Opus rule. A window at 99.5 or more counts
// as exhausted, while 99.4 shows "剩 1%". The remaining share is judged before rounding: 10
// remaining warns while 10.4 passes, though both show 10%. Usage above 100 counts as exhausted,
// and usage below 0 shows 100% left.
TEST(ServiceChecks, PlanAndQuota) {
  struct Case {
    const char* name;
    Vendor vendor;
    ProviderSnapshot snapshot;
    std::optional<std::string> value;  // absent: no quota item
    S severity = S::pass;
  };
  // Also sets limitReached, so the error case proves that the state wins over a reached limit.
  auto withState = [](ProviderSnapshot s, SnapshotState state) {
    s.state = state;
    s.limitReached = true;
    return s;
  };
  auto free = snapshotOf(ProviderKind::codex, {{"5 小时", 99.6}});
  free.planType = ShownText::literal("FREE");
  auto expired = snapshotOf(ProviderKind::codex, {{"5 小时", 10}});
  expired.membershipExpired = true;
  auto limit = snapshotOf(ProviderKind::claude, {{"每周 Opus", 99.0}, {"5 小时", 40}});
  limit.limitReached = true;
  const std::vector<Case> cases{
      {"error state", Vendor::gpt,
       withState(snapshotOf(ProviderKind::codex, {}), SnapshotState::error), std::nullopt},
      {"free plan", Vendor::gpt, free, "Free 档", S::danger},
      {"expired", Vendor::gpt, expired, "会员到期", S::danger},
      {"Opus at 99", Vendor::claude,
       snapshotOf(ProviderKind::claude, {{"每周 Opus", 99.0}, {"5 小时", 40}}), "Opus 耗尽",
       S::warning},
      {"Opus at 98.9", Vendor::claude,
       snapshotOf(ProviderKind::claude, {{"每周 Opus", 98.9}, {"5 小时", 40}}), "剩 1%",
       S::warning},
      {"Opus with limit reached", Vendor::claude, limit, "已撞墙", S::danger},
      {"Opus rule is Claude's only", Vendor::gpt,
       snapshotOf(ProviderKind::codex, {{"每周 Opus", 99.2}, {"5 小时", 40}}), "剩 1%", S::warning},
      {"exactly 99.5", Vendor::gpt, snapshotOf(ProviderKind::codex, {{"每周", 99.5}}), "已撞墙",
       S::danger},
      {"99.4", Vendor::gpt, snapshotOf(ProviderKind::codex, {{"每周", 99.4}}), "剩 1%", S::warning},
      {"remaining 10", Vendor::gpt, snapshotOf(ProviderKind::codex, {{"每周", 90}}), "剩 10%",
       S::warning},
      {"remaining 10.4", Vendor::gpt, snapshotOf(ProviderKind::codex, {{"每周", 89.6}}), "剩 10%",
       S::pass},
      {"over 100", Vendor::gpt, snapshotOf(ProviderKind::codex, {{"每周", 100.2}, {"x", 99.0}}),
       "已撞墙", S::danger},
      {"negative", Vendor::gpt, snapshotOf(ProviderKind::codex, {{"每周", -5}}), "剩 100%",
       S::pass},
      {"no windows", Vendor::gpt, snapshotOf(ProviderKind::codex, {}), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto items =
        evaluateServiceAndQuotaChecks(c.vendor, c.snapshot, std::nullopt, std::nullopt, now);
    // The quota item, when built, follows the status item; matching its id keeps a benchmark or
    // radar item from passing as one.
    const bool present = items.size() > 1 && items[1].id == "svc.quota";
    ASSERT_EQ(present, c.value.has_value()) << c.name;
    if (!present) continue;
    EXPECT_EQ(items[1].value, *c.value) << c.name;
    EXPECT_EQ(items[1].severity, c.severity) << c.name;
  }
  // Only the second window is exhausted (99.7 against 20), and the summary must name that one
  // rather than the first.
  const auto wall = evaluateServiceAndQuotaChecks(
      Vendor::gpt, snapshotOf(ProviderKind::codex, {{"5 小时", 20}, {"每周", 99.7}}), std::nullopt,
      std::nullopt, now);
  EXPECT_EQ(wall[1].summary,
            "核心额度窗口已耗尽（每周），部分客户端会在耗尽后静默切换至低配备用模型。");
}

// matchedModel and topModel are the same record, so the model counts as the vendor's best; `exact`
// decides whether it is labelled the current model.
GlobalBenchmarkSnapshot benchmark(double score, std::optional<double> previous, bool exact) {
  GlobalBenchmarkSnapshot b;
  b.vendor = Vendor::gpt;
  b.matchedModel = {"gpt-5", "GPT-5", "openai", score};
  b.topModel = b.matchedModel;
  b.previousScore = previous;
  b.sourceName = "bench.example";
  b.isExactModelMatch = exact;
  return b;
}

// The record of another model whose name the current one contains, below the vendor's best.
GlobalBenchmarkSnapshot closestRecord(double score) {
  GlobalBenchmarkSnapshot b = benchmark(score, {}, false);
  b.topModel = {"o3", "o3", "openai", 91};
  return b;
}

// 72 warns while 71.9 is danger, and 83.96 warns though it prints as 84.0, so severity reads the
// unrounded score. A previous score can raise severity on its own: 90 after 98.2 (−8.2) is danger,
// and 90 after 94.5 (−4.5) is a warning. A change of +0.3 is left out of the text while +2.0 is
// shown. A non-exact match is labelled by whether the matched record is also the top one.
TEST(ServiceChecks, BenchmarkAndRadar) {
  struct Case {
    GlobalBenchmarkSnapshot benchmark;
    S severity;
    std::string summary;
  };
  const std::vector<Case> cases{
      {benchmark(72, {}, true), S::warning,
       "当前模型 GPT-5 全网实时基准分 72.0 分（来源：bench.example），表现较常态略偏弱。"},
      {benchmark(71.9, {}, true), S::danger,
       "当前模型 GPT-5 全网实时基准分 71.9 "
       "分，低于稳定区间（来源：bench.example），全网可能正在经历模型退化。"},
      {benchmark(84, {}, false), S::pass,
       "GPT 旗舰 GPT-5 全网实时基准分 84.0 "
       "分（来源：bench.example），全网模型表现处于高位在线状态。"},
      // Only the best record is the flagship.
      {closestRecord(85), S::pass,
       "相近模型 GPT-5 全网实时基准分 85.0 "
       "分（来源：bench.example），全网模型表现处于高位在线状态。"},
      {benchmark(83.96, {}, true), S::warning,
       "当前模型 GPT-5 全网实时基准分 84.0 分（来源：bench.example），表现较常态略偏弱。"},
      {benchmark(90, 98.2, true), S::danger,
       "当前模型 GPT-5 全网实时基准分 90.0 分（较上次 "
       "-8.2），低于稳定区间（来源：bench.example），全网可能正在经历模型退化。"},
      {benchmark(90, 94.5, true), S::warning,
       "当前模型 GPT-5 全网实时基准分 90.0 分（较上次 "
       "-4.5）（来源：bench.example），表现较常态略偏弱。"},
      {benchmark(90, 89.7, true), S::pass,
       "当前模型 GPT-5 全网实时基准分 90.0 "
       "分（来源：bench.example），全网模型表现处于高位在线状态。"},
      {benchmark(90, 88, true), S::pass,
       "当前模型 GPT-5 全网实时基准分 90.0 分（较上次 "
       "+2.0）（来源：bench.example），全网模型表现处于高位在线状态。"},
  };
  for (const Case& c : cases) {
    const auto items =
        evaluateServiceAndQuotaChecks(Vendor::gpt, std::nullopt, std::nullopt, c.benchmark, now);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].id, "svc.benchmark");
    EXPECT_EQ(items[1].severity, c.severity) << c.summary;
    EXPECT_EQ(items[1].summary, c.summary);
  }

  // A radar with no service status: the status item stays info, and only the 24-hour probability
  // can add a second item.
  OfficialRadarSnapshot radar = radarWith(std::nullopt);
  radar.prob24hPercent = 70;
  auto items = evaluateServiceAndQuotaChecks(Vendor::gpt, std::nullopt, radar, std::nullopt, now);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].id, "svc.radar");
  EXPECT_EQ(items[1].value, "24h 70%");
  EXPECT_EQ(items[1].summary,
            "第三方重置雷达预测 24 "
            "小时内官方大概率触发限额重置（大概率重置），窗口波动前后偶发算力调度变化。");
  // Just under 70, no radar item is added.
  radar.prob24hPercent = 69.9;
  EXPECT_EQ(
      evaluateServiceAndQuotaChecks(Vendor::gpt, std::nullopt, radar, std::nullopt, now).size(),
      1u);
  // Even at 95, the Claude vendor gets no radar item.
  radar.prob24hPercent = 95;
  EXPECT_EQ(
      evaluateServiceAndQuotaChecks(Vendor::claude, std::nullopt, radar, std::nullopt, now).size(),
      1u);
}

}  // namespace
}  // namespace meterly
