// The store's diagnosis and live-probe runs: one per vendor at a time, the radar fetched only
// when forced or missing, the IP history and benchmark score persisted, and the severity the
// header's badge shows.
#include "app/StoreFixture.h"

namespace meterly::test {
namespace {

class StoreDiagnosisTest : public StoreFixture {
 protected:
  // A fresh store over the same settings (the previous one and its waiting jobs are gone).
  void remakeStore() {
    store.reset();
    jobs.clear();
    deliverPosted();
    makeStore();
  }

  // Publishes the canned snapshots and, with the radar on, the radars through one refresh.
  void publish() {
    store->refresh();
    runAll();
  }

  static DiagnosticCheckItem item(DiagnosticSeverity severity) {
    DiagnosticCheckItem made;
    made.id = "net.region";
    made.severity = severity;
    made.title = "出口地区与延迟";
    made.summary = "summary";
    return made;
  }
};

TEST_F(StoreDiagnosisTest, OneDiagnosisPerVendorAtATime) {
  makeStore();
  auto running = countSignals(store.get(), &UsageStore::diagnosingVendorsChanged);
  auto reports = countSignals(store.get(), &UsageStore::diagnosticsChanged);

  store->runDiagnostics(Vendor::gpt, false);
  EXPECT_EQ(store->diagnosingVendors(), std::set<Vendor>{Vendor::gpt});
  store->runDiagnostics(Vendor::gpt, true);  // dropped, not queued
  store->runDiagnostics(Vendor::claude, false);
  EXPECT_EQ(store->diagnosingVendors(), (std::set<Vendor>{Vendor::gpt, Vendor::claude}));
  EXPECT_EQ(pendingLabels(), "radar:gpt radar:claude ");

  run("radar:gpt");
  EXPECT_EQ(pendingLabels(), "radar:claude diagnosis:gpt ");
  store->runDiagnostics(Vendor::gpt, false);  // still running: dropped
  EXPECT_EQ(pendingLabels(), "radar:claude diagnosis:gpt ");
  run("diagnosis:gpt");
  EXPECT_EQ(store->diagnosingVendors(), std::set<Vendor>{Vendor::claude});
  ASSERT_TRUE(store->diagnostics().contains(Vendor::gpt));
  EXPECT_FALSE(store->diagnostics().contains(Vendor::claude));
  runAll();

  ASSERT_EQ(diagnosisCalls.size(), 2u);
  EXPECT_EQ(diagnosisCalls[0].vendor, Vendor::gpt);
  EXPECT_EQ(diagnosisCalls[1].vendor, Vendor::claude);
  EXPECT_EQ(diagnosisCalls[0].now, clock.now);
  EXPECT_TRUE(store->diagnosingVendors().empty());
  EXPECT_EQ(store->diagnostics().at(Vendor::claude).vendor, Vendor::claude);
  EXPECT_EQ(*running, 4);  // two in, two out
  EXPECT_EQ(*reports, 2);

  // Once over, the vendor can be diagnosed again; the new report replaces the old one.
  clock.advance(600);
  store->runDiagnostics(Vendor::gpt, false);
  runAll();
  EXPECT_EQ(diagnosisCalls.size(), 3u);
  EXPECT_EQ(store->diagnostics().at(Vendor::gpt).checkedAt, clock.now);
}

TEST_F(StoreDiagnosisTest, AReRunKeepsThePreviousReportUntilTheNewOneComes) {
  diagnosisOutcome = [this](const DiagnosisCall& call) {
    DegradationDiagnostics::DiagnosisRunResult result;
    result.report.vendor = call.vendor;
    result.report.score = static_cast<int>(diagnosisCalls.size()) * 10;
    return result;
  };
  makeStore();
  store->runDiagnostics(Vendor::gpt, false);
  runAll();
  EXPECT_EQ(store->diagnostics().at(Vendor::gpt).score, 10);

  store->runDiagnostics(Vendor::gpt, true);
  run("radar:gpt");
  EXPECT_EQ(store->diagnostics().at(Vendor::gpt).score, 10);
  EXPECT_TRUE(store->diagnosingVendors().contains(Vendor::gpt));
  run("diagnosis:gpt");
  EXPECT_EQ(store->diagnostics().at(Vendor::gpt).score, 20);
  EXPECT_FALSE(store->diagnosingVendors().contains(Vendor::gpt));
}

TEST_F(StoreDiagnosisTest, TheRadarIsFetchedOnlyWhenForcedOrMissing) {
  struct Case {
    const char* name;
    bool radarStored;  // a refresh brought the vendor's radar
    bool force;
    bool showRadar;
    bool fetched;
  };
  const Case cases[] = {
      {"stored, not forced", true, false, true, false},
      {"stored, forced", true, true, true, true},
      {"missing", false, false, true, true},
      {"missing, radar off", false, false, false, true},
      {"forced with the radar off", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings->set<Setting::showRadar>(true);
    remakeStore();
    if (c.radarStored) publish();
    settings->set<Setting::showRadar>(c.showRadar);
    const std::size_t before = fetchedRadars.size();
    const std::string stored =
        store->radars().contains(Vendor::gpt) ? store->radars().at(Vendor::gpt).verdict.str() : "";
    diagnosisCalls.clear();

    store->runDiagnostics(Vendor::gpt, c.force);
    EXPECT_EQ(hasJob("radar:gpt"), c.fetched);
    runAll();
    EXPECT_EQ(fetchedRadars.size() - before, c.fetched ? 1u : 0u);
    ASSERT_EQ(diagnosisCalls.size(), 1u);
    ASSERT_TRUE(diagnosisCalls[0].radar);
    if (c.fetched) {
      // The new radar replaces the stored one and is the one diagnosed with.
      const std::string fresh = "verdict gpt #" + std::to_string(fetchedRadars.size());
      EXPECT_EQ(diagnosisCalls[0].radar->verdict, fresh);
      EXPECT_EQ(store->radars().at(Vendor::gpt).verdict, fresh);
    } else {
      EXPECT_EQ(diagnosisCalls[0].radar->verdict, stored);
      EXPECT_EQ(store->radars().at(Vendor::gpt).verdict, stored);
    }
  }
}

TEST_F(StoreDiagnosisTest, TheRadarFetchGetsTheTrimmedCustomAddress) {
  makeStore();
  settings->set<Setting::customRadarURL>(std::string("  https://radar.example/api \n"));
  store->runDiagnostics(Vendor::claude, false);
  runAll();
  EXPECT_EQ(lastCustomURL, std::optional<std::string>("https://radar.example/api"));

  settings->set<Setting::customRadarURL>(std::string(" \n\t"));
  store->runDiagnostics(Vendor::claude, true);
  runAll();
  EXPECT_EQ(lastCustomURL, std::nullopt);
}

TEST_F(StoreDiagnosisTest, TheHistoryIsAlwaysSavedAndTheScoreOnlyWhenOneCame) {
  const IPObservation first{"203.0.113.7", ShownText::literal("JP"), ShownText::literal("NRT"),
                            1760000000};
  const IPObservation second{"203.0.113.9", ShownText::literal("JP"), ShownText::literal("KIX"),
                             1760000600};
  const IPObservation other{"198.51.100.2", ShownText::literal("US"), ShownText::literal("SJC"),
                            1760000200};
  settings->saveIPHistory({first}, Vendor::gpt);
  settings->saveIPHistory({other}, Vendor::claude);
  settings->saveBenchmarkScore(71.5, Vendor::gpt);
  settings->saveBenchmarkScore(64, Vendor::claude);

  std::vector<IPObservation> nextHistory{first, second};
  std::optional<double> score;
  diagnosisOutcome = [&](const DiagnosisCall& call) {
    DegradationDiagnostics::DiagnosisRunResult result;
    result.report.vendor = call.vendor;
    result.nextHistory = nextHistory;
    result.latestBenchmarkScore = score;
    return result;
  };
  makeStore();

  // No score: the history is stored, the last score stays.
  store->runDiagnostics(Vendor::gpt, false);
  runAll();
  ASSERT_EQ(diagnosisCalls.size(), 1u);
  EXPECT_EQ(diagnosisCalls[0].history, std::vector<IPObservation>{first});
  EXPECT_EQ(diagnosisCalls[0].previousScore, 71.5);
  EXPECT_EQ(settings->loadIPHistory(Vendor::gpt), (std::vector<IPObservation>{first, second}));
  EXPECT_EQ(settings->loadBenchmarkScore(Vendor::gpt), 71.5);

  // A score comes back: it is stored; an empty history is stored too.
  nextHistory = {};
  score = 80;
  store->runDiagnostics(Vendor::gpt, false);
  runAll();
  EXPECT_EQ(diagnosisCalls[1].history, (std::vector<IPObservation>{first, second}));
  EXPECT_TRUE(settings->loadIPHistory(Vendor::gpt).empty());
  EXPECT_EQ(settings->loadBenchmarkScore(Vendor::gpt), 80.0);

  // The other vendor's records are untouched.
  EXPECT_EQ(settings->loadIPHistory(Vendor::claude), std::vector<IPObservation>{other});
  EXPECT_EQ(settings->loadBenchmarkScore(Vendor::claude), 64.0);
}

TEST_F(StoreDiagnosisTest, EachVendorIsDiagnosedWithItsMainSnapshot) {
  cannedSnapshots[ProviderKind::codex] = snapshotWith(ProviderKind::codex, {{"5 小时窗口", 20}});
  cannedSnapshots[ProviderKind::claude] = snapshotWith(ProviderKind::claude, {{"5 小时窗口", 40}});
  cannedSnapshots[ProviderKind::anthropicAPI] =
      snapshotWith(ProviderKind::anthropicAPI, {{"本月预算", 90}});
  cannedSnapshots[ProviderKind::antigravity] =
      snapshotWith(ProviderKind::antigravity, {{"Gemini 3 Pro", 10}});
  settings->setSecret(ProviderKind::anthropicAPI, std::string("sk-ant-admin-test"));
  makeStore();
  publish();
  ASSERT_TRUE(store->snapshots().contains(ProviderKind::anthropicAPI));

  const std::pair<Vendor, ProviderKind> expected[] = {
      {Vendor::gpt, ProviderKind::codex},
      {Vendor::claude, ProviderKind::claude},
      {Vendor::antigravity, ProviderKind::antigravity}};
  for (const auto& [vendor, kind] : expected) {
    store->runDiagnostics(vendor, false);
    runAll();
    ASSERT_TRUE(diagnosisCalls.back().snapshot) << rawString(vendor);
    EXPECT_EQ(diagnosisCalls.back().snapshot->kind, kind);
    EXPECT_EQ(diagnosisCalls.back().snapshot->windows.front().usedPercent,
              store->snapshots().at(kind).windows.front().usedPercent);
  }

  // Without its main snapshot a vendor is diagnosed with none, never with another source's.
  remakeStore();
  cannedSnapshots.erase(ProviderKind::claude);
  settings->setEnabled(ProviderKind::claude, false);
  publish();
  store->runDiagnostics(Vendor::claude, false);
  runAll();
  EXPECT_FALSE(diagnosisCalls.back().snapshot);
}

TEST_F(StoreDiagnosisTest, OneProbePerVendorAtATimeAndTheOldResultStaysMeanwhile) {
  cannedProbes[Vendor::gpt].status = LiveProbeStatus::failed;
  makeStore();
  auto running = countSignals(store.get(), &UsageStore::probingVendorsChanged);

  store->runLiveProbe(Vendor::gpt);
  store->runLiveProbe(Vendor::gpt);
  store->runLiveProbe(Vendor::antigravity);
  store->runDiagnostics(Vendor::gpt, false);  // a diagnosis runs beside the probe
  EXPECT_EQ(pendingLabels(), "probe:gpt probe:antigravity radar:gpt ");
  EXPECT_EQ(store->probingVendors(), (std::set<Vendor>{Vendor::gpt, Vendor::antigravity}));
  const Date started = clock.now;
  clock.advance(30);
  runAll();
  ASSERT_EQ(probeCalls.size(), 2u);
  EXPECT_EQ(probeCalls[0], std::make_pair(Vendor::gpt, started));
  EXPECT_EQ(store->liveProbes().at(Vendor::gpt).status, LiveProbeStatus::failed);
  EXPECT_TRUE(store->probingVendors().empty());
  EXPECT_EQ(*running, 4);

  cannedProbes[Vendor::gpt].status = LiveProbeStatus::passed;
  store->runLiveProbe(Vendor::gpt);
  EXPECT_EQ(store->liveProbes().at(Vendor::gpt).status, LiveProbeStatus::failed);
  runAll();
  EXPECT_EQ(store->liveProbes().at(Vendor::gpt).status, LiveProbeStatus::passed);
}

TEST_F(StoreDiagnosisTest, TheBadgeFoldsTheProbeIntoTheReport) {
  using S = DiagnosticSeverity;
  using P = LiveProbeStatus;
  struct Case {
    std::optional<std::vector<S>> report;  // absent: no report
    std::optional<P> probe;                // absent: no probe
    S expected;
  };
  const Case cases[] = {
      {std::vector<S>{S::pass, S::warning}, P::passed, S::warning},
      {std::vector<S>{S::warning}, P::failed, S::danger},
      {std::vector<S>{S::pass}, P::notInstalled, S::info},
      {std::nullopt, std::nullopt, S::pass},
      {std::vector<S>{}, std::nullopt, S::pass},
      {std::vector<S>{S::info}, P::passed, S::info},
      {std::vector<S>{S::pass}, P::slow, S::warning},
      {std::vector<S>{S::danger}, P::slow, S::danger},
      {std::vector<S>{S::pass}, P::suspiciousFastFail, S::danger},
      {std::vector<S>{S::warning}, P::error, S::warning},
      {std::vector<S>{S::danger, S::pass}, P::notInstalled, S::danger},
      {std::nullopt, P::passed, S::pass},
      {std::nullopt, P::error, S::info},
      {std::nullopt, P::suspiciousFastFail, S::danger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "report " << (c.report ? c.report->size() : 99)
                                      << " probe " << (c.probe ? rawString(*c.probe) : "none"));
    std::vector<DiagnosticCheckItem> items;
    if (c.report) {
      for (S s : *c.report) items.push_back(item(s));
    }
    diagnosisOutcome = [&](const DiagnosisCall& call) {
      DegradationDiagnostics::DiagnosisRunResult result;
      result.report.vendor = call.vendor;
      result.report.items = items;
      return result;
    };
    remakeStore();
    if (c.report) store->runDiagnostics(Vendor::claude, false);
    if (c.probe) {
      cannedProbes[Vendor::claude].status = *c.probe;
      store->runLiveProbe(Vendor::claude);
    }
    runAll();
    EXPECT_EQ(store->diagnosticSeverity(Vendor::claude), c.expected);
    // Another vendor's results never count.
    EXPECT_EQ(store->diagnosticSeverity(Vendor::gpt), S::pass);
  }
}

TEST_F(StoreDiagnosisTest, ResultsOfAStoreThatIsGoneAreDropped) {
  makeStore();
  store->runDiagnostics(Vendor::gpt, false);
  run("radar:gpt");
  store->runLiveProbe(Vendor::gpt);
  store.reset();
  runAll();  // the diagnosis and the probe end after the store
  EXPECT_EQ(diagnosisCalls.size(), 1u);
  EXPECT_EQ(probeCalls.size(), 1u);
  EXPECT_TRUE(settings->loadIPHistory(Vendor::gpt).empty());
  EXPECT_FALSE(defaults.value(AppSettings::ipHistoryKey));
}

}  // namespace
}  // namespace meterly::test
