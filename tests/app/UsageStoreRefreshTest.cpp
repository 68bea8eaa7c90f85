#include <algorithm>

#include "app/StoreFixture.h"
#include "core/logs/TokenUsageAnalytics.h"

namespace meterly::test {
namespace {

using RefreshTest = StoreFixture;

TokenDetailReport reportLabelled(ProviderKind kind, const std::string& label) {
  return TokenUsageAnalytics::makeDetailReport({}, vendor(kind), kind, label, Date(0),
                                               Calendar::utc());
}

TEST_F(RefreshTest, ARefreshWhileOneRunsIsDropped) {
  makeStore();
  auto refreshing = test::countSignals(store.get(), &UsageStore::isRefreshingChanged);
  store->refresh();
  EXPECT_TRUE(store->isRefreshing());
  const std::size_t kindCount = allCases<ProviderKind>().size();
  const std::size_t vendorCount = allCases<Vendor>().size();
  const std::size_t queued = jobs.size();
  EXPECT_EQ(queued, kindCount + vendorCount);  // every kind and every vendor's radar

  store->refresh();
  store->refresh();
  EXPECT_EQ(jobs.size(), queued);

  for (std::size_t i = 0; i < kindCount; ++i) run("snapshot:");
  for (std::size_t i = 0; i < vendorCount; ++i) run("radar:");
  EXPECT_FALSE(store->isRefreshing());
  EXPECT_EQ(fetchedKinds.size(), kindCount);
  EXPECT_EQ(*refreshing, 2);

  // Once it is over, the next one runs.
  store->refresh();
  EXPECT_TRUE(store->isRefreshing());
}

TEST_F(RefreshTest, SnapshotsComeOutTogetherBeforeTheRadars) {
  enableOnly({ProviderKind::codex, ProviderKind::claude});
  makeStore();
  auto snapshotsChanged = test::countSignals(store.get(), &UsageStore::snapshotsChanged);
  auto radarsChanged = test::countSignals(store.get(), &UsageStore::radarsChanged);
  store->refresh();

  // Radars that are done first wait for the snapshots.
  run("radar:gpt");
  run("radar:claude");
  run("snapshot:claude");
  EXPECT_TRUE(store->snapshots().empty());
  EXPECT_TRUE(store->radars().empty());
  run("snapshot:codex");
  EXPECT_EQ(store->snapshots().size(), 2u);
  EXPECT_EQ(store->radars().size(), 2u);
  EXPECT_EQ(*snapshotsChanged, 1);
  EXPECT_EQ(*radarsChanged, 1);
  EXPECT_EQ(store->lastRefresh(), clock.now);
  runAll();

  // Snapshots do not wait for a slow radar.
  clock.advance(300);
  store->refresh();
  run("snapshot:codex");
  run("radar:claude");
  run("snapshot:claude");
  EXPECT_EQ(*snapshotsChanged, 2);
  EXPECT_EQ(store->snapshots().at(ProviderKind::codex).updatedAt, clock.now);
  EXPECT_EQ(*radarsChanged, 1);
  EXPECT_TRUE(store->isRefreshing());
  EXPECT_EQ(store->lastRefresh(), clock.ago(300));

  run("radar:gpt");
  EXPECT_EQ(*radarsChanged, 2);
  EXPECT_EQ(store->lastRefresh(), clock.now);
  EXPECT_FALSE(store->isRefreshing());
}

TEST_F(RefreshTest, FetchesWhatTheSettingsSay) {
  settings->setEnabled(ProviderKind::claude, false);
  settings->set<Setting::anthropicBudget>(42);
  settings->setSecret(ProviderKind::anthropicAPI, "sk-ant-admin");
  settings->set<Setting::customRadarURL>("  https://radar.example/feed \n");
  makeStore();
  store->refresh();
  runAll();
  EXPECT_EQ(fetchedKinds.size(), allCases<ProviderKind>().size() - 1);
  EXPECT_EQ(std::count(fetchedKinds.begin(), fetchedKinds.end(), ProviderKind::claude), 0);
  ASSERT_TRUE(lastContext.has_value());
  EXPECT_EQ(lastContext->secret(ProviderKind::anthropicAPI), "sk-ant-admin");
  EXPECT_EQ(lastContext->anthropicBudget, 42);
  EXPECT_EQ(lastCustomURL, "https://radar.example/feed");

  // Blank means no custom address.
  settings->set<Setting::customRadarURL>(" \t ");
  clock.advance(600);
  store->refresh();
  runAll();
  EXPECT_EQ(lastCustomURL, std::nullopt);

  // Radar off: nothing fetched, the old radars stay.
  settings->set<Setting::showRadar>(false);
  const std::string gptVerdict = store->radars().at(Vendor::gpt).verdict;
  const std::size_t radarCalls = fetchedRadars.size();
  store->refresh();
  runAll();
  EXPECT_EQ(fetchedRadars.size(), radarCalls);
  EXPECT_EQ(store->radars().at(Vendor::gpt).verdict, gptVerdict);
}

TEST_F(RefreshTest, WithEveryKindDisabledOnlyTheStampAndTheAlertsRun) {
  for (ProviderKind kind : allCases<ProviderKind>()) settings->setEnabled(kind, false);
  makeStore();
  store->refresh();
  EXPECT_FALSE(store->isRefreshing());
  EXPECT_EQ(store->lastRefresh(), clock.now);
  EXPECT_TRUE(fetchedKinds.empty());
  EXPECT_TRUE(fetchedRadars.empty());
  // The follow-up jobs still start.
  EXPECT_TRUE(hasJob("dailyActive"));
}

TEST_F(RefreshTest, ReportsComeWithSnapshotsAndStayWithoutThem) {
  auto api = snapshotWith(ProviderKind::anthropicAPI, {});
  api.tokenDetail = reportLabelled(ProviderKind::anthropicAPI, "first");
  cannedSnapshots[ProviderKind::anthropicAPI] = api;
  makeStore();
  store->refresh();
  runAll();
  EXPECT_EQ(store->tokenDetails().at(ProviderKind::anthropicAPI).sourceLabel, "first");

  // A snapshot without a report keeps the older one.
  cannedSnapshots[ProviderKind::anthropicAPI].tokenDetail.reset();
  clock.advance(300);
  store->refresh();
  runAll();
  EXPECT_EQ(store->tokenDetails().at(ProviderKind::anthropicAPI).sourceLabel, "first");
}

TEST_F(RefreshTest, ADisabledKindKeepsItsEntriesAndIsNotFetchedOrReloaded) {
  makeStore();
  store->loadTokenDetail(ProviderKind::claude, false);
  store->refresh();
  runAll();
  ASSERT_TRUE(store->snapshots().contains(ProviderKind::claude));

  settings->setEnabled(ProviderKind::claude, false);
  fetchedKinds.clear();
  eventLoads.clear();
  clock.advance(300);
  store->refresh();
  runAll();
  EXPECT_EQ(std::count(fetchedKinds.begin(), fetchedKinds.end(), ProviderKind::claude), 0);
  EXPECT_TRUE(store->snapshots().contains(ProviderKind::claude));
  EXPECT_TRUE(store->tokenDetails().contains(ProviderKind::claude));
  EXPECT_TRUE(eventLoads.empty());
}

TEST_F(RefreshTest, AfterARefreshLoadedReportsAreRebuiltOneAfterAnother) {
  auto api = snapshotWith(ProviderKind::anthropicAPI, {});
  api.tokenDetail = reportLabelled(ProviderKind::anthropicAPI, "billing");
  cannedSnapshots[ProviderKind::anthropicAPI] = api;
  makeStore();
  store->loadTokenDetail(ProviderKind::codex, false);
  store->loadTokenDetail(ProviderKind::claude, false);
  runAll();
  ASSERT_EQ(eventLoads.size(), 2u);

  clock.advance(60);
  store->refresh();
  while (hasJob("snapshot:") || hasJob("radar:")) run(hasJob("snapshot:") ? "snapshot:" : "radar:");
  EXPECT_FALSE(store->isRefreshing());
  deliverPosted();
  // One reload at a time: the second waits for the first.
  EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(),
                          [](const PendingJob& job) { return job.label.starts_with("tokenDetail:"); }),
            1);
  runAll();
  ASSERT_EQ(eventLoads.size(), 4u);
  EXPECT_EQ(eventLoads[2].now, clock.now);
  EXPECT_EQ(eventLoads[3].now, clock.now);
  // The API report is the one that came with its snapshot, not a rebuilt one.
  EXPECT_EQ(store->tokenDetails().at(ProviderKind::anthropicAPI).sourceLabel, "billing");
  EXPECT_EQ(dailyPings, std::vector<Date>{clock.now});
}

// Alerts.

TEST_F(RefreshTest, AlertsAreDeliveredAndStatesSavedOnlyWhenChanged) {
  cannedSnapshots[ProviderKind::codex] = snapshotWith(ProviderKind::codex, {{"每周", 85}});
  settings->set<Setting::alertSoundEnabled>(false);
  makeStore();
  store->refresh();
  runAll();

  ASSERT_EQ(notifier.deliveries.size(), 1u);
  ASSERT_EQ(notifier.deliveries[0].events.size(), 1u);
  EXPECT_EQ(notifier.deliveries[0].events[0].kind, UsageAlertEventKind::warning);
  EXPECT_EQ(notifier.deliveries[0].events[0].vendor, Vendor::gpt);
  EXPECT_FALSE(notifier.deliveries[0].soundEnabled);
  ASSERT_TRUE(store->alertStates().contains("codex::每周"));
  DefaultsStore reader(defaults.path());
  EXPECT_EQ(settings->loadAlertStates(), store->alertStates());

  // The same readings at the same time give the same states: nothing is written.
  ASSERT_TRUE(reader.set(AppSettings::alertStatesKey, "sentinel"));
  store->refresh();
  runAll();
  EXPECT_EQ(reader.string(AppSettings::alertStatesKey), "sentinel");
  EXPECT_EQ(notifier.deliveries.size(), 1u);

  // A later reading changes the states, which are written again.
  clock.advance(600);
  store->refresh();
  runAll();
  EXPECT_NE(reader.string(AppSettings::alertStatesKey), "sentinel");
}

TEST_F(RefreshTest, StoredAlertStatesAreLoadedAtStart) {
  UsageAlertStates states;
  states["codex::每周"] = {UsageAlertSeverity::warning, std::nullopt, 15, true, clock.now.seconds};
  settings->saveAlertStates(states);
  cannedSnapshots[ProviderKind::codex] = snapshotWith(ProviderKind::codex, {{"每周", 85}});
  makeStore();
  EXPECT_EQ(store->alertStates(), states);
  store->refresh();
  runAll();
  EXPECT_TRUE(notifier.deliveries.empty());  // already warned in this cycle
}

// Start-up and timer.

TEST_F(RefreshTest, ConstructionStartsARefreshAndADelayedUpdateCheck) {
  auto s = services();
  s.startOnConstruction = true;
  s.startupUpdateCheckDelayMs = 0;
  makeStore(std::move(s));
  EXPECT_FALSE(store->isRefreshing());
  EXPECT_EQ(store->updateState(), UpdateCheckState::idle());
  deliverPosted();
  EXPECT_TRUE(store->isRefreshing());
  EXPECT_EQ(store->lastRefresh(), std::nullopt);
  EXPECT_TRUE(hasJob("updateCheck"));
  EXPECT_EQ(store->refreshIntervalMs(), 5 * 60000);
}

TEST_F(RefreshTest, TimerIntervalFollowsTheRefreshMinutes) {
  makeStore();
  struct Case {
    int minutes, wantMs;
  };
  for (const Case& c : {Case{0, 60000}, Case{-3, 60000}, Case{15, 900000},
                        Case{std::numeric_limits<int>::max(), (INT_MAX / 60000) * 60000}}) {
    // A change of the setting reschedules the timer at once.
    settings->set<Setting::refreshMinutes>(c.minutes);
    EXPECT_EQ(store->refreshIntervalMs(), c.wantMs) << c.minutes;
    store->scheduleTimer();
    EXPECT_EQ(store->refreshIntervalMs(), c.wantMs) << c.minutes;
  }
}

TEST_F(RefreshTest, SourcesNeedingTheAdminKeyWaitUntilItIsRead) {
  // Settings whose keyring read is still under way.
  std::function<void()> keyRead;
  settings = std::make_unique<AppSettings>(AppSettings::Options{
      &defaults, [](ProviderKind) { return std::optional<std::string>("sk-ant-admin"); },
      [&keyRead](std::function<void()> job) { keyRead = std::move(job); }});
  makeStore();
  store->refresh();
  runAll();
  // Every source but the Admin API is fetched; the API card keeps waiting, it is not "absent".
  EXPECT_EQ(fetchedKinds.size(), allCases<ProviderKind>().size() - 1);
  EXPECT_FALSE(store->snapshots().contains(ProviderKind::anthropicAPI));

  // The key arrives: that source alone is fetched, with the key.
  keyRead();
  deliverPosted();
  ASSERT_EQ(pendingLabels(), "snapshot:anthropicAPI ");
  runAll();
  EXPECT_EQ(fetchedKinds.back(), ProviderKind::anthropicAPI);
  EXPECT_EQ(lastContext->secret(ProviderKind::anthropicAPI), "sk-ant-admin");
  EXPECT_TRUE(store->snapshots().contains(ProviderKind::anthropicAPI));

  // From now on every refresh fetches every source.
  fetchedKinds.clear();
  store->refresh();
  runAll();
  EXPECT_EQ(fetchedKinds.size(), allCases<ProviderKind>().size());
}

TEST_F(RefreshTest, AKeyReadDuringARefreshIsFetchedAfterIt) {
  std::function<void()> keyRead;
  settings = std::make_unique<AppSettings>(AppSettings::Options{
      &defaults, [](ProviderKind) { return std::optional<std::string>(); },
      [&keyRead](std::function<void()> job) { keyRead = std::move(job); }});
  makeStore();
  store->refresh();
  keyRead();
  deliverPosted();
  EXPECT_TRUE(store->isRefreshing());
  EXPECT_FALSE(hasJob("snapshot:anthropicAPI"));
  runAll();
  // Known to be absent: fetched all the same, and reported as not configured by its provider.
  EXPECT_EQ(std::count(fetchedKinds.begin(), fetchedKinds.end(), ProviderKind::anthropicAPI), 1);
  EXPECT_EQ(lastContext->secret(ProviderKind::anthropicAPI), std::nullopt);
}

TEST_F(RefreshTest, ANotificationClickSelectsTheVendor) {
  makeStore();
  EXPECT_EQ(store->notifier(), &notifier);
  ASSERT_TRUE(notifier.onSelectVendor);
  notifier.onSelectVendor(Vendor::claude);
  EXPECT_EQ(settings->get<Setting::selectedVendor>(), Vendor::claude);
  EXPECT_EQ(DefaultsStore(defaults.path()).string("selectedVendor"), "claude");
}

}  // namespace
}  // namespace meterly::test
