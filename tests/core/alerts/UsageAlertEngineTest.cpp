#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/alerts/UsageAlertEngine.h"
#include "core/model/DistinctNames.h"
#include "core/util/Fmt.h"

namespace meterly {
namespace {

using Kind = UsageAlertEventKind;
using Level = UsageAlertSeverity;

const Date kNow(1'760'000'000);

UsageAlertConfig config(int warning = 20, int critical = 10) {
  UsageAlertConfig c;
  c.warningThresholdPercent = warning;
  c.criticalThresholdPercent = critical;
  return c;
}

QuotaWindow window(std::string title, double usedPercent, std::optional<Date> resetsAt = {}) {
  QuotaWindow w;
  w.title = ShownText::clean(std::move(title));
  w.usedPercent = usedPercent;
  w.resetsAt = resetsAt;
  return w;
}

ProviderSnapshot snapshot(ProviderKind kind, std::vector<QuotaWindow> windows) {
  ProviderSnapshot s;
  s.kind = kind;
  s.windows = std::move(windows);
  s.updatedAt = kNow;
  return s;
}

UsageAlertEngine::Evaluation run(const ProviderSnapshot& s, const UsageAlertConfig& c,
                                 const UsageAlertStates& states, Date now = kNow) {
  return UsageAlertEngine::evaluate({{s.kind, s}}, {s.kind}, c, states, now);
}

// A window title as our sentences hold it: set apart in a directional isolate.
std::string isolated(const std::string& title) { return "\u2068" + title + "\u2069"; }

std::vector<Kind> kinds(const std::vector<UsageAlertEvent>& events) {
  std::vector<Kind> result;
  for (const auto& e : events) result.push_back(e.kind);
  return result;
}

// A window title from outside is bounded as shown text is, and the stored key holds that title
// whole; the key finds its memory on the next evaluation (no second notification).
TEST(UsageAlertEngine, LongWindowTitlesMakeBoundedKeys) {
  std::string title;
  for (int i = 0; i < 100'000; ++i) title += "模";
  const auto first = run(snapshot(ProviderKind::antigravity, {window(title, 85)}), config(), {});
  ASSERT_EQ(first.nextStates.size(), 1u);
  const std::string& key = first.nextStates.begin()->first;
  EXPECT_LE(key.size(), UsageAlertStateCoding::maxStateKeyBytes);
  EXPECT_EQ(key, "antigravity::" + ShownText::clean(title));
  EXPECT_EQ(kinds(first.events), std::vector<Kind>{Kind::warning});
  EXPECT_TRUE(run(snapshot(ProviderKind::antigravity, {window(title, 85)}), config(),
                  first.nextStates)
                  .events.empty());
}

TEST(UsageAlertConfig, NormalizedKeepsCriticalBelowWarning) {
  struct Case { int w, c, expectedW, expectedC; };
  for (const Case& t : {Case{20, 10, 20, 10}, Case{10, 10, 10, 5}, Case{5, 45, 5, 1},
                        Case{6, 6, 6, 1}, Case{60, 50, 50, 45}, Case{50, 50, 50, 45},
                        Case{3, 0, 5, 1}}) {
    UsageAlertConfig c = config(t.w, t.c);
    c.enabled = false;
    c.notifyOnExhausted = false;
    c.soundEnabled = false;
    const auto n = c.normalized();
    EXPECT_EQ(n.warningThresholdPercent, t.expectedW) << t.w << "/" << t.c;
    EXPECT_EQ(n.criticalThresholdPercent, t.expectedC) << t.w << "/" << t.c;
    EXPECT_FALSE(n.enabled);
    EXPECT_FALSE(n.notifyOnExhausted);
    EXPECT_TRUE(n.notifyOnResetRecovery);
    EXPECT_FALSE(n.soundEnabled);
    EXPECT_EQ(n.normalized(), n);
  }
}

TEST(UsageAlertEngine, SeverityFollowsTheLines) {
  struct Case { double remaining; bool hit; Level expected; };
  const Case cases[] = {
      {20, false, Level::warning},   {20.01, false, Level::none},   {10, false, Level::critical},
      {0.5, false, Level::exhausted}, {0.51, false, Level::critical}, {0, false, Level::exhausted},
      {-3, false, Level::exhausted}, {150, false, Level::none},     {150, true, Level::exhausted},
      {80, true, Level::exhausted},  {100, false, Level::none},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(UsageAlertEngine::severity(t.remaining, t.hit, config()), t.expected)
        << t.remaining << (t.hit ? " hit" : "");
  }
  // Equal lines: the critical line used is 5.
  EXPECT_EQ(UsageAlertEngine::severity(5, false, config(10, 10)), Level::critical);
  EXPECT_EQ(UsageAlertEngine::severity(6, false, config(10, 10)), Level::warning);
  UsageAlertConfig off = config();
  off.enabled = false;
  EXPECT_EQ(UsageAlertEngine::severity(0, true, off), Level::none);
  EXPECT_LT(Level::none, Level::warning);
  EXPECT_LT(Level::warning, Level::critical);
  EXPECT_LT(Level::critical, Level::exhausted);
}

// One window evaluated over several refreshes: events and the stored level after each.
struct Step {
  double remaining;
  std::optional<double> resetOffset;  // seconds after kNow
  std::vector<Kind> events;
  Level level;
  bool alerted;
};

struct Scenario {
  const char* name;
  UsageAlertConfig config;
  std::vector<Step> steps;
};

TEST(UsageAlertEngine, StateMovesOverSeveralRefreshes) {
  UsageAlertConfig noExhausted = config();
  noExhausted.notifyOnExhausted = false;
  UsageAlertConfig noRecovery = config();
  noRecovery.notifyOnResetRecovery = false;
  const double T = 3600;
  const Scenario scenarios[] = {
      {"warning once", config(),
       {{15, T, {Kind::warning}, Level::warning, true},
        {15, T, {}, Level::warning, true},
        {17, T, {}, Level::warning, true}}},
      {"escalates and recovers", config(),
       {{18, T, {Kind::warning}, Level::warning, true},
        {9, T, {Kind::critical}, Level::critical, true},
        {0, T, {Kind::exhausted}, Level::exhausted, true},
        {0, T, {}, Level::exhausted, true},
        {50, T, {Kind::recovered}, Level::none, false},
        {19, T, {Kind::warning}, Level::warning, true}}},
      {"slipping back stays until 5 points above warning", config(),
       {{8, T, {Kind::critical}, Level::critical, true},
        {15, T, {}, Level::critical, true},
        {22, T, {}, Level::critical, true},
        {25, T, {Kind::recovered}, Level::none, false}}},
      {"reset time moved 901 s: recovered above the warning line", config(),
       {{8, T, {Kind::critical}, Level::critical, true},
        {21, T + 901, {Kind::recovered}, Level::none, false}}},
      {"reset time moved exactly 900 s: no cycle change", config(),
       {{8, T, {Kind::critical}, Level::critical, true},
        {21, T + 900, {}, Level::critical, true}}},
      {"cycle change while low: silent reset then a new warning", config(),
       {{8, T, {Kind::critical}, Level::critical, true},
        {19, T + 901, {Kind::warning}, Level::warning, true}}},
      {"reset time creeping forward never counts as a cycle", config(),
       {{8, T, {Kind::critical}, Level::critical, true},
        {21, T + 600, {}, Level::critical, true},
        {21, T + 1200, {}, Level::critical, true}}},
      {"exhausted stored as critical when not notified", noExhausted,
       {{100, T, {}, Level::none, false},
        {0, T, {Kind::critical}, Level::critical, true},
        {0, T, {}, Level::critical, true}}},
      {"recovery without notification", noRecovery,
       {{15, std::nullopt, {Kind::warning}, Level::warning, true},
        {30, std::nullopt, {}, Level::none, false}}},
  };

  for (const Scenario& scenario : scenarios) {
    UsageAlertStates states;
    int index = 0;
    for (const Step& step : scenario.steps) {
      const Date now = kNow + 60.0 * index;
      std::optional<Date> reset;
      if (step.resetOffset) reset = kNow + *step.resetOffset;
      const auto s = snapshot(ProviderKind::codex, {window("每周", 100 - step.remaining, reset)});
      const auto result = run(s, scenario.config, states, now);
      EXPECT_EQ(kinds(result.events), step.events) << scenario.name << " step " << index;
      const auto& state = result.nextStates.at("codex::每周");
      EXPECT_EQ(state.lastNotifiedSeverity, step.level) << scenario.name << " step " << index;
      EXPECT_EQ(state.wasAlertedInCycle, step.alerted) << scenario.name << " step " << index;
      EXPECT_EQ(state.lastRemainingPercent, step.remaining);
      EXPECT_EQ(state.updatedAt, now.seconds);
      EXPECT_EQ(state.cycleResetAt, reset ? std::optional<double>(reset->seconds) : std::nullopt)
          << scenario.name << " step " << index;
      states = result.nextStates;
      ++index;
    }
  }
}

TEST(UsageAlertEngine, EventTextsAndIdentity) {
  const Date reset = kNow + 90 * 60;
  const auto s = snapshot(ProviderKind::codex, {window("每周", 81.6, reset)});
  const auto result = run(s, config(), {});
  ASSERT_EQ(result.events.size(), 1u);
  const auto& e = result.events[0];
  EXPECT_EQ(e.id, "codex::每周::warning::1760000000");
  EXPECT_EQ(e.vendor, Vendor::gpt);
  EXPECT_EQ(e.provider, ProviderKind::codex);
  EXPECT_EQ(e.title, "GPT 用量预警（剩 18%）");
  EXPECT_EQ(e.body, isolated("每周") + " 仅剩 18%（低于预警线 20%），将于 " + Fmt::resetText(reset, kNow));
  EXPECT_EQ(e.thresholdPercent, 20);
  EXPECT_NEAR(e.remainingPercent, 18.4, 1e-9);
  EXPECT_EQ(e.resetsAt, reset);

  // A reset time no one could mean is left out of the text, as a missing one is.
  const auto far = run(snapshot(ProviderKind::codex, {window("每周", 81.6, kNow + 1e308)}),
                       config(), {});
  ASSERT_EQ(far.events.size(), 1u);
  EXPECT_EQ(far.events[0].body, isolated("每周") + " 仅剩 18%（低于预警线 20%）");

  UsageAlertStates stored{{"claude::5 小时窗口", {Level::warning, std::nullopt, 15, true, 0}}};
  auto c = config(30, 30);  // critical becomes 25
  auto claude = snapshot(ProviderKind::claude, {window("5 小时窗口", 77.5)});
  auto critical = run(claude, c, {}, Date(1'760'000'000.9));
  ASSERT_EQ(critical.events.size(), 1u);
  EXPECT_EQ(critical.events[0].id, "claude::5 小时窗口::critical::1760000000");
  EXPECT_EQ(critical.events[0].title, "Claude 额度告急（剩 23%）");  // 22.5 rounds away from zero
  EXPECT_EQ(critical.events[0].body, isolated("5 小时窗口") + " 仅剩 23%（低于紧急线 25%）");
  EXPECT_EQ(critical.events[0].thresholdPercent, 25);

  auto agy = snapshot(ProviderKind::antigravity, {window("Gemini Pro", 100)});
  auto exhausted = run(agy, config(), {});
  ASSERT_EQ(exhausted.events.size(), 1u);
  EXPECT_EQ(exhausted.events[0].title, "AGY 额度已用完");
  EXPECT_EQ(exhausted.events[0].body, isolated("Gemini Pro") + " 已耗尽");
  EXPECT_EQ(exhausted.events[0].thresholdPercent, 0);

  auto recovered = run(snapshot(ProviderKind::claude, {window("5 小时窗口", 40)}), config(),
                       stored);
  ASSERT_EQ(recovered.events.size(), 1u);
  EXPECT_EQ(recovered.events[0].title, "Claude 额度已恢复");
  EXPECT_EQ(recovered.events[0].body, isolated("5 小时窗口") + " 已重置，当前剩余 60%");
  EXPECT_EQ(recovered.events[0].thresholdPercent, std::nullopt);

  UsageAlertConfig noExhausted = config();
  noExhausted.notifyOnExhausted = false;
  auto asCritical = run(agy, noExhausted, {});
  ASSERT_EQ(asCritical.events.size(), 1u);
  EXPECT_EQ(asCritical.events[0].title, "AGY 额度告急（剩 0%）");
  EXPECT_EQ(asCritical.events[0].body, isolated("Gemini Pro") + " 仅剩 0%（低于紧急线 10%）");
}

TEST(UsageAlertEngine, UnusableSnapshotsLeaveTheirStatesAlone) {
  const UsageAlertStates stored{{"codex::每周", {Level::warning, 100, 15, true, 5}}};
  auto free = snapshot(ProviderKind::codex, {window("每周", 99)});
  free.planType = ShownText::literal("FrEe");
  auto failed = snapshot(ProviderKind::codex, {window("每周", 99)});
  failed.state = SnapshotState::error;
  auto expired = snapshot(ProviderKind::codex, {window("每周", 99)});
  expired.membershipExpired = true;
  for (const auto& s : {free, failed, expired}) {
    const auto result = run(s, config(), stored);
    EXPECT_TRUE(result.events.empty());
    EXPECT_EQ(result.nextStates, stored);
    EXPECT_TRUE(UsageAlertEngine::evaluateActiveAlerts(s, config(), kNow).empty());
  }
  // A kind that is not enabled, or has no snapshot, is passed over as well.
  const auto s = snapshot(ProviderKind::codex, {window("每周", 99)});
  auto disabledKind =
      UsageAlertEngine::evaluate({{s.kind, s}}, {ProviderKind::claude}, config(), stored, kNow);
  EXPECT_TRUE(disabledKind.events.empty());
  EXPECT_EQ(disabledKind.nextStates, stored);
}

TEST(UsageAlertEngine, LimitReachedMarksTheTightestWindowOrTheWholeQuota) {
  auto s = snapshot(ProviderKind::codex, {window("5 小时窗口", 40), window("每周", 60)});
  s.limitReached = true;
  auto result = run(s, config(), {});
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].windowTitle, "每周");
  EXPECT_EQ(result.events[0].kind, Kind::exhausted);
  EXPECT_EQ(result.nextStates.at("codex::5 小时窗口").lastNotifiedSeverity, Level::none);

  auto bare = snapshot(ProviderKind::claude, {});
  bare.limitReached = true;
  result = run(bare, config(), {});
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].id, "claude::当前额度::exhausted::1760000000");
  const auto active = UsageAlertEngine::evaluateActiveAlerts(bare, config(), kNow);
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].windowTitle, "当前额度");
  EXPECT_EQ(active[0].severity, Level::exhausted);
  EXPECT_EQ(active[0].remainingPercent, 0);
  EXPECT_EQ(active[0].id(), "claude::当前额度");

  EXPECT_TRUE(run(snapshot(ProviderKind::claude, {}), config(), {}).nextStates.empty());
}

TEST(UsageAlertEngine, NonFiniteReadingsAreSkippedOthersStillCount) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto s = snapshot(ProviderKind::codex,
                    {window("坏", nan), window("也坏", inf), window("每周", 90)});
  const UsageAlertStates stored{{"codex::坏", {Level::critical, std::nullopt, 5, true, 1}}};
  const auto result = run(s, config(), stored);
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].windowTitle, "每周");
  EXPECT_EQ(result.nextStates.at("codex::坏"), stored.at("codex::坏"));
  EXPECT_FALSE(result.nextStates.contains("codex::也坏"));
  const auto active = UsageAlertEngine::evaluateActiveAlerts(s, config(), kNow);
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].windowTitle, "每周");
  // Whatever was kept can be written out as JSON numbers.
  for (const auto& [key, state] : result.nextStates) {
    EXPECT_TRUE(std::isfinite(state.lastRemainingPercent)) << key;
  }
}

// The key of the i-th stored state of an old window; keys sort in the order of i.
std::string oldKey(std::size_t i) {
  char key[32];
  std::snprintf(key, sizeof key, "claude::w%04zu", i);
  return key;
}

TEST(UsageAlertEngine, KeepsTheNewestStatesUpToTheCapTiesByKey) {
  const std::size_t cap = UsageAlertEngine::maxStoredStates;
  ASSERT_GE(cap, 16u);  // room for every window of a source
  UsageAlertStates stored;
  for (std::size_t i = 0; i < cap + 6; ++i) {
    stored[oldKey(i)] = {Level::none, std::nullopt, 50, false, 1000.0 + static_cast<double>(i)};
  }
  const auto s = snapshot(ProviderKind::codex, {window("每周", 10)});
  auto result = run(s, config(), stored);
  ASSERT_EQ(result.nextStates.size(), cap);
  EXPECT_TRUE(result.nextStates.contains("codex::每周"));  // the newest of all
  EXPECT_FALSE(result.nextStates.contains(oldKey(6)));
  EXPECT_TRUE(result.nextStates.contains(oldKey(7)));

  // Equal times: the earlier keys survive, whatever order the states came in.
  for (auto& [key, state] : stored) state.updatedAt = 5;
  result = run(snapshot(ProviderKind::codex, {}), config(), stored);
  ASSERT_EQ(result.nextStates.size(), cap);
  EXPECT_TRUE(result.nextStates.contains(oldKey(cap - 1)));
  EXPECT_FALSE(result.nextStates.contains(oldKey(cap)));

  // Disabled alerts return exactly what was given, even beyond the cap.
  UsageAlertConfig off = config();
  off.enabled = false;
  result = run(s, off, stored);
  EXPECT_TRUE(result.events.empty());
  EXPECT_EQ(result.nextStates, stored);
}

// More low windows than the cap: each notifies once, and the states of the windows still present
// are never the ones dropped, so the next evaluations find them all and say nothing again.
TEST(UsageAlertEngine, TheCapNeverDropsAWindowStillPresent) {
  const std::size_t cap = UsageAlertEngine::maxStoredStates;
  for (const std::size_t count : {cap + 1, cap + 36}) {
    SCOPED_TRACE(count);
    std::vector<QuotaWindow> windows;
    for (std::size_t i = 0; i < count; ++i) windows.push_back(window("模型 " + std::to_string(i), 90));
    const auto s = snapshot(ProviderKind::antigravity, windows);
    // Older states of windows no longer shown, newer than none of this run.
    UsageAlertStates stored;
    for (int i = 0; i < 10; ++i) {
      stored["codex::旧窗口 " + std::to_string(i)] = {Level::warning, std::nullopt, 15, true, 1000.0};
    }

    auto result = run(s, config(), stored);
    EXPECT_EQ(result.events.size(), count);
    for (int pass = 1; pass <= 3; ++pass) {
      SCOPED_TRACE(pass);
      ASSERT_EQ(result.nextStates.size(), count);  // only windows present, all of them
      for (const QuotaWindow& w : windows) {
        EXPECT_TRUE(result.nextStates.contains("antigravity::" + w.title)) << w.title;
      }
      result = run(s, config(), result.nextStates, kNow + 60.0 * pass);
      EXPECT_TRUE(result.events.empty()) << result.events.size();
    }
  }

  // Room left under the cap goes to the newest of the others.
  UsageAlertStates stored;
  for (std::size_t i = 0; i < cap + 6; ++i) {
    stored["codex::旧窗口 " + std::to_string(i)] = {Level::none, std::nullopt, 50, false,
                                                  1000.0 + static_cast<double>(i)};
  }
  std::vector<QuotaWindow> windows;
  for (std::size_t i = 0; i + 4 < cap; ++i) windows.push_back(window("模型 " + std::to_string(i), 90));
  const auto result = run(snapshot(ProviderKind::antigravity, windows), config(), stored);
  ASSERT_EQ(result.nextStates.size(), cap);
  for (std::size_t i = cap + 2; i < cap + 6; ++i) {  // the four newest of the others
    EXPECT_TRUE(result.nextStates.contains("codex::旧窗口 " + std::to_string(i))) << i;
  }
  EXPECT_FALSE(result.nextStates.contains("codex::旧窗口 " + std::to_string(cap + 1)));
}

TEST(UsageAlertEngine, ActiveAlertsMostSevereThenLowest) {
  auto s = snapshot(ProviderKind::anthropicAPI,
                    {window("a", 92), window("b", 85), window("c", 97), window("每日", 50)});
  const auto alerts = UsageAlertEngine::evaluateActiveAlerts(s, config(), kNow);
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[0].windowTitle, "c");
  EXPECT_EQ(alerts[1].windowTitle, "a");
  EXPECT_EQ(alerts[2].windowTitle, "b");
  EXPECT_EQ(alerts[0].thresholdPercent, 10);
  EXPECT_EQ(alerts[2].thresholdPercent, 20);
  EXPECT_EQ(alerts[2].severity, Level::warning);
  EXPECT_EQ(alerts[0].vendor, Vendor::claude);

  UsageAlertConfig noExhausted = config();
  noExhausted.notifyOnExhausted = false;
  const auto used = UsageAlertEngine::evaluateActiveAlerts(
      snapshot(ProviderKind::codex, {window("每周", 100)}), noExhausted, kNow);
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0].severity, Level::exhausted);
  EXPECT_EQ(used[0].thresholdPercent, 0);

  ActiveWindowAlert daily;
  daily.provider = ProviderKind::anthropicAPI;
  daily.windowTitle = ShownText::literal("每日");
  EXPECT_EQ(daily.id(), "anthropicAPI::每日");
}


// Windows of one answer whose state keys would be the same: one at 1 % used and one at 99 %, in
// either order, evaluated refresh after refresh. Each keeps its own memory: the low one is
// alerted once, and neither is ever "reset".
TEST(UsageAlertEngine, WindowsWithTheSameKeyEachKeepTheirOwnMemory) {
  std::string longTitle;
  for (int i = 0; i < 100; ++i) longTitle += "模";
  struct Case {
    const char* why;
    std::string first, second;
  };
  const Case cases[] = {
      {"the same title", "附加额度 · 5 小时窗口", "附加额度 · 5 小时窗口"},
      {"titles alike in the bytes a key keeps", longTitle + " a", longTitle + " b"},
  };
  for (const Case& c : cases) {
    for (const bool lowFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + (lowFirst ? ", the low one first" : ", the low one last"));
      const auto s = snapshot(ProviderKind::codex, lowFirst
                                                       ? std::vector{window(c.first, 99),
                                                                     window(c.second, 1)}
                                                       : std::vector{window(c.first, 1),
                                                                     window(c.second, 99)});
      std::vector<UsageAlertEvent> events;
      UsageAlertStates states;
      for (int refresh = 0; refresh < 5; ++refresh) {
        auto result = run(s, config(), states, kNow + 60.0 * refresh);
        events.insert(events.end(), result.events.begin(), result.events.end());
        states = std::move(result.nextStates);
      }
      ASSERT_EQ(kinds(events), std::vector<Kind>{Kind::critical});
      EXPECT_EQ(events[0].title, "GPT 额度告急（剩 1%）");
      ASSERT_EQ(states.size(), 2u);
      // The first window keeps the key a lone window of its title has, and its stored memory.
      const std::string plainKey = UsageAlertStateCoding::stateKey("codex", c.first);
      ASSERT_TRUE(states.contains(plainKey));
      EXPECT_EQ(states.at(plainKey).lastNotifiedSeverity,
                lowFirst ? Level::critical : Level::none);
      // The alert names the state it leaves.
      ASSERT_TRUE(states.contains(events[0].stateKey));
      EXPECT_EQ(states.at(events[0].stateKey).lastNotifiedSeverity, Level::critical);
      for (const auto& [key, state] : states) {
        EXPECT_LE(key.size(), UsageAlertStateCoding::maxStateKeyBytes) << key;
      }
    }
  }
}

// The limit flag marks the tightest window only, also when another window has its title; and a
// window of every source whose windows all share one title keeps its state under the cap.
TEST(UsageAlertEngine, WindowsThatShareATitleAreMarkedAndKeptOneByOne) {
  auto s = snapshot(ProviderKind::codex, {window("每周", 40), window("每周", 60)});
  s.limitReached = true;
  const auto active = UsageAlertEngine::evaluateActiveAlerts(s, config(), kNow);
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].severity, Level::exhausted);
  EXPECT_EQ(active[0].remainingPercent, 40);

  std::map<ProviderKind, ProviderSnapshot> snapshots;
  std::set<ProviderKind> enabled;
  for (ProviderKind kind : allCases<ProviderKind>()) {
    std::vector<QuotaWindow> windows;
    for (std::size_t i = 0; i < UsageAlertEngine::maxWindowsPerSource; ++i) {
      windows.push_back(window("同名窗口", 95));
    }
    snapshots[kind] = snapshot(kind, windows);
    enabled.insert(kind);
  }
  UsageAlertStates stored{{"codex::旧窗口", {Level::warning, std::nullopt, 15, true, 1.0}}};
  auto result = UsageAlertEngine::evaluate(snapshots, enabled, config(), stored, kNow);
  EXPECT_EQ(result.events.size(), UsageAlertEngine::maxStoredStates);
  EXPECT_EQ(result.nextStates.size(), UsageAlertEngine::maxStoredStates);
  EXPECT_FALSE(result.nextStates.contains("codex::旧窗口"));
  result = UsageAlertEngine::evaluate(snapshots, enabled, config(), result.nextStates, kNow + 60);
  EXPECT_TRUE(result.events.empty()) << result.events.size();
}

// Windows that share a title, or titles alike in the 256 bytes earlier keys kept, served refresh
// after refresh in changing orders, now and then one left out. Each answer passes through the
// dispatcher's numbering, so the "(2)" goes to whichever window comes second. Each window keeps its
// own memory: the nearly used up one is alerted once, nothing is ever "reset", and a window that
// comes back unchanged is no news.
TEST(UsageAlertEngine, AWindowKeepsItsMemoryWhateverTheAnswersOrder) {
  struct Served {
    std::string title;
    double used = 0;
    std::optional<double> resetIn;  // seconds after kNow
    std::optional<double> length;   // seconds
  };
  struct Answer {
    double at = 0;  // seconds after kNow
    std::vector<Served> windows;
  };
  struct Row {
    const char* name;
    UsageAlertStates stored;
    std::vector<Answer> answers;
    std::vector<Kind> events;
  };
  // The low window (99 % used) and the high one (1 % used) in the orders low/high, high/low,
  // low/high, low alone, high/low, high alone, low/high, high/low, a minute apart.
  const auto eightRefreshes = [](const Served& low, const Served& high) {
    std::vector<Answer> answers;
    for (const std::vector<Served>& windows :
         {std::vector{low, high}, {high, low}, {low, high}, {low}, {high, low}, {high}, {low, high},
          {high, low}}) {
      answers.push_back({60.0 * static_cast<double>(answers.size()), windows});
    }
    return answers;
  };
  const std::string addOn = "附加额度 · 5 小时窗口";
  std::string alike;
  for (int i = 0; i < 100; ++i) alike += "模";  // 300 bytes: past the 256 earlier keys kept
  const double H = 3600;
  const Served low{addOn, 99, 2 * H, 18000};
  const Served high{addOn, 1, 3 * H, 18000};
  // A record of an earlier version: no length, keyed by place.
  const auto placeKeyed = [](Level level, double resetIn, double remaining) {
    UsageAlertState state{level, (kNow + resetIn).seconds, remaining, level != Level::none,
                          (kNow - 600.0).seconds};
    state.keyedByPlace = true;
    return state;
  };
  const std::string plainKey = "codex::" + addOn;
  const std::string alikeKey = "codex::" + alike.substr(0, 256 - 7);
  const Row rows[] = {
      {"one title, reset times apart", {}, eightRefreshes(low, high), {Kind::critical}},
      {"one title and one reset time",
       {},
       eightRefreshes(low, {addOn, 1, 2 * H, 18000}),
       {Kind::critical}},
      {"one title, no reset time or length",
       {},
       eightRefreshes({addOn, 99}, {addOn, 1}),
       {Kind::critical}},
      {"titles alike only past the bytes earlier keys kept",
       {},
       eightRefreshes({alike + " a", 99}, {alike + " b", 1}),
       {Kind::critical}},
      {"an earlier record with one key for the title, holding the low window's alert",
       {{plainKey, placeKeyed(Level::critical, 2 * H, 1)}},
       eightRefreshes(low, high),
       {}},
      {"an earlier record keyed by place, the low window then second",
       {{plainKey, placeKeyed(Level::none, 3 * H, 99)},
        {plainKey + " (2)", placeKeyed(Level::critical, 2 * H, 1)}},
       eightRefreshes(low, high),
       {}},
      {"an earlier record of titles alike past its bound, the low window then second",
       {{alikeKey, placeKeyed(Level::none, 3 * H, 99)},
        {"codex::" + alike.substr(0, 81 * 3) + " (2)", placeKeyed(Level::critical, 2 * H, 1)}},
       eightRefreshes({alike + " a", 99, 2 * H}, {alike + " b", 1, 3 * H}),
       {}},
      // Both windows started a new cycle while the app slept; the low one is still below the
      // warning line. Only their length tells which later reset time follows which earlier one.
      {"both windows reset unseen",
       {},
       {{0, {{addOn, 99, 1 * H, 18000}, {addOn, 1, 4 * H, 18000}}},
        {5.5 * H, {{addOn, 1, 9 * H, 18000}, {addOn, 85, 6 * H, 18000}}}},
       {Kind::critical, Kind::warning}},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UsageAlertStates states = row.stored;
    std::vector<UsageAlertEvent> events;
    for (const Answer& answer : row.answers) {
      std::vector<QuotaWindow> windows;
      for (const Served& served : answer.windows) {
        QuotaWindow w = window(served.title, served.used);
        if (served.resetIn) w.resetsAt = kNow + *served.resetIn;
        w.lengthSeconds = served.length;
        windows.push_back(std::move(w));
      }
      numberRepeatedTitles(windows);
      auto result = run(snapshot(ProviderKind::codex, windows), config(), states, kNow + answer.at);
      for (const UsageAlertEvent& event : result.events) {
        ASSERT_TRUE(result.nextStates.contains(event.stateKey)) << event.stateKey;
        events.push_back(event);
      }
      states = std::move(result.nextStates);
    }
    std::vector<std::string> texts;
    for (const UsageAlertEvent& event : events) texts.push_back(event.title + " " + event.body);
    EXPECT_EQ(kinds(events), row.events) << ::testing::PrintToString(texts);
    // One state a window; an earlier record's keys are gone once their windows were seen.
    EXPECT_EQ(states.size(), 2u);
    for (const auto& [key, state] : states) {
      EXPECT_FALSE(state.keyedByPlace) << key;
      EXPECT_LE(key.size(), UsageAlertStateCoding::maxStateKeyBytes);
    }
  }
}

// A title in a right-to-left script sits in its own isolate: the sentence around it keeps its
// direction and its figures stay where they are.
TEST(UsageAlertEngine, ARightToLeftTitleIsIsolatedInTheSentence) {
  const auto result = run(snapshot(ProviderKind::claude, {window("نافذة أسبوعية", 95)}),
                          config(), {});
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].body,
            "\u2068نافذة أسبوعية\u2069 仅剩 5%（低于紧急线 10%）");
  EXPECT_EQ(result.events[0].windowTitle, "نافذة أسبوعية");
}

}  // namespace
}  // namespace meterly
