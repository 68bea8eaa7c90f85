#include "app/StoreFixture.h"
#include "core/logs/TokenUsageAnalytics.h"

namespace meterly::test {
namespace {

// Token detail loading.

using TokenDetailTest = StoreFixture;

TEST_F(TokenDetailTest, ALoadedReportIsReusedUnlessForced) {
  makeStore();
  int done = 0;
  store->loadTokenDetail(ProviderKind::codex, false, [&] { ++done; });
  EXPECT_TRUE(store->loadingTokenDetails().contains(ProviderKind::codex));
  EXPECT_EQ(done, 0);
  runAll();
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(store->loadingTokenDetails().contains(ProviderKind::codex));
  ASSERT_EQ(eventLoads.size(), 1u);
  EXPECT_EQ(eventLoads[0].days, 32);
  EXPECT_EQ(eventLoads[0].now, clock.now);

  store->loadTokenDetail(ProviderKind::codex, false, [&] { ++done; });
  EXPECT_EQ(done, 2);  // at once, nothing rebuilt
  EXPECT_TRUE(jobs.empty());

  clock.advance(60);
  store->loadTokenDetail(ProviderKind::codex, true);
  runAll();
  ASSERT_EQ(eventLoads.size(), 2u);
  EXPECT_EQ(store->tokenDetails().at(ProviderKind::codex).generatedAt, clock.now);
}

TEST_F(TokenDetailTest, ALoadOfAKindThatIsLoadingIsDropped) {
  makeStore();
  auto loading = test::countSignals(store.get(), &UsageStore::loadingTokenDetailsChanged);
  int dropped = 0;
  store->loadTokenDetail(ProviderKind::claude, true);
  store->loadTokenDetail(ProviderKind::claude, true, [&] { ++dropped; });
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(jobs.size(), 1u);
  // Another kind loads beside it.
  store->loadTokenDetail(ProviderKind::codex, true);
  EXPECT_EQ(jobs.size(), 2u);
  runAll();
  EXPECT_EQ(eventLoads.size(), 2u);
  EXPECT_TRUE(store->loadingTokenDetails().empty());
  EXPECT_EQ(*loading, 4);
}

TEST_F(TokenDetailTest, EachKindGetsItsReport) {
  codexEvents = {UsageEvent{clock.ago(3600), TokenTally{100, 20, 0, 0, 1}, "a", "gpt-5"}};
  makeStore();
  for (ProviderKind kind : allCases<ProviderKind>()) store->loadTokenDetail(kind, false);
  runAll();

  struct Expected {
    ProviderKind kind;
    Vendor vendor;
    const char* label;
    std::optional<std::string> note;
  };
  const Expected expected[] = {
      {ProviderKind::codex, Vendor::gpt, "Codex CLI 日志", std::nullopt},
      {ProviderKind::claude, Vendor::claude, "Claude Code 日志", std::nullopt},
      {ProviderKind::anthropicAPI, Vendor::claude, "Anthropic API 账单",
       "请先在设置中配置 Anthropic Admin API Key 并刷新数据。"},
      {ProviderKind::antigravity, Vendor::antigravity, "Antigravity 本地接口",
       "Antigravity 目前仅提供各模型组剩余额度百分比，暂未开放逐轮 Token 与费用日志。"},
  };
  for (const Expected& e : expected) {
    const TokenDetailReport& report = store->tokenDetails().at(e.kind);
    EXPECT_EQ(report.sourceKind, e.kind);
    EXPECT_EQ(report.vendor, e.vendor) << report.sourceLabel;
    EXPECT_EQ(report.sourceLabel, e.label);
    EXPECT_EQ(report.note, e.note) << report.sourceLabel;
    EXPECT_EQ(report.generatedAt, clock.now);
  }
  // Only the two log sources read logs.
  EXPECT_EQ(eventLoads.size(), 2u);
}

TEST_F(TokenDetailTest, TheAPIReportIsTakenFromItsSnapshot) {
  auto api = snapshotWith(ProviderKind::anthropicAPI, {});
  api.tokenDetail = TokenUsageAnalytics::makeDetailReport(
      {}, Vendor::claude, ProviderKind::anthropicAPI, "from the billing report", Date(5),
      Calendar::utc());
  cannedSnapshots[ProviderKind::anthropicAPI] = api;
  makeStore();
  store->refresh();
  runAll();
  store->loadTokenDetail(ProviderKind::anthropicAPI, true);
  runAll();
  EXPECT_EQ(store->tokenDetails().at(ProviderKind::anthropicAPI), *api.tokenDetail);
}

TEST_F(TokenDetailTest, AnOlderLoadDoesNotOverwriteANewerReport) {
  // The API page is opened before any snapshot: its load builds the empty "configure" report.
  makeStore();
  store->loadTokenDetail(ProviderKind::anthropicAPI, false);
  ASSERT_TRUE(hasJob("tokenDetail:anthropicAPI"));

  // A refresh brings the real report and finishes first.
  auto api = snapshotWith(ProviderKind::anthropicAPI, {});
  api.tokenDetail = TokenUsageAnalytics::makeDetailReport(
      {}, Vendor::claude, ProviderKind::anthropicAPI, "from the billing report", Date(5),
      Calendar::utc());
  cannedSnapshots[ProviderKind::anthropicAPI] = api;
  store->refresh();
  while (hasJob("snapshot:")) run("snapshot:");
  EXPECT_EQ(store->tokenDetails().at(ProviderKind::anthropicAPI), *api.tokenDetail);

  // The load ends later: its report is older and is dropped; the source is no longer loading.
  run("tokenDetail:anthropicAPI");
  EXPECT_EQ(store->tokenDetails().at(ProviderKind::anthropicAPI), *api.tokenDetail);
  EXPECT_FALSE(store->loadingTokenDetails().contains(ProviderKind::anthropicAPI));

  // A load started after the report came applies as usual.
  store->loadTokenDetail(ProviderKind::anthropicAPI, true);
  runAll();
  EXPECT_EQ(store->tokenDetails().at(ProviderKind::anthropicAPI), *api.tokenDetail);
}

// Update checks.

using UpdateCheckTest = StoreFixture;

UpdateInfo offer(const std::string& version, bool force = false) {
  UpdateInfo info;
  info.version = ShownText::clean(version);
  info.downloadURL = "https://example.com/download";
  info.force = force;
  return info;
}

TEST_F(UpdateCheckTest, AutomaticChecksAreThrottledToTwelveHours) {
  makeStore();
  store->checkForUpdates(false);
  runAll();
  EXPECT_EQ(updateChecks, 1);
  const auto first = store->lastUpdateCheckAt();
  EXPECT_EQ(first, clock.now);

  clock.advance(11 * kHour);
  store->checkForUpdates(false);
  runAll();
  EXPECT_EQ(updateChecks, 1);
  EXPECT_EQ(store->lastUpdateCheckAt(), first);

  clock.advance(2 * kHour);
  store->checkForUpdates(false);
  runAll();
  EXPECT_EQ(updateChecks, 2);

  // A manual check is never throttled, and starts the throttle again.
  clock.advance(5 * kMinute);
  store->checkForUpdates(true);
  runAll();
  EXPECT_EQ(updateChecks, 3);
  clock.advance(11 * kHour);
  store->checkForUpdates(false);
  runAll();
  EXPECT_EQ(updateChecks, 3);
}

TEST_F(UpdateCheckTest, OutcomesByKindOfCheck) {
  makeStore();
  auto changes = test::countSignals(store.get(), &UsageStore::updateStateChanged);

  store->checkForUpdates(true);
  EXPECT_EQ(store->updateState(), UpdateCheckState::checking());
  runAll();
  EXPECT_EQ(store->updateState(), UpdateCheckState::upToDate("0.1.0"));

  offeredUpdate = offer("1.0.6");
  store->checkForUpdates(true);
  runAll();
  EXPECT_EQ(store->updateState(), UpdateCheckState::available(offer("1.0.6")));

  // A failed automatic check leaves the banner in place.
  updateFailure = "网络连接失败";
  clock.advance(13 * kHour);
  store->checkForUpdates(false);
  runAll();
  EXPECT_EQ(store->updateState(), UpdateCheckState::available(offer("1.0.6")));

  // A failed manual check says why.
  store->checkForUpdates(true);
  runAll();
  EXPECT_EQ(store->updateState(), UpdateCheckState::failed("网络连接失败"));

  // An automatic check that finds nothing newer goes back to idle.
  updateFailure.reset();
  offeredUpdate.reset();
  clock.advance(13 * kHour);
  store->checkForUpdates(false);
  runAll();
  EXPECT_EQ(store->updateState(), UpdateCheckState::idle());
  EXPECT_GE(*changes, 6);
}

TEST_F(UpdateCheckTest, TheBannerHidesADismissedVersionUnlessForced) {
  makeStore();
  settings->set<Setting::ignoredUpdateVersion>("1.0.5");
  struct Case {
    UpdateInfo info;
    bool shown;
  };
  for (const Case& c : {Case{offer("1.0.5"), false}, Case{offer("1.0.5", true), true},
                        Case{offer("1.0.6"), true}}) {
    offeredUpdate = c.info;
    store->checkForUpdates(true);
    runAll();
    EXPECT_EQ(store->visibleUpdateBanner().has_value(), c.shown)
        << c.info.version << " force " << c.info.force;
  }
  offeredUpdate.reset();
  store->checkForUpdates(true);
  runAll();
  EXPECT_EQ(store->visibleUpdateBanner(), std::nullopt);
}

TEST_F(UpdateCheckTest, EveryRefreshEndsWithAnAutomaticCheck) {
  makeStore();
  store->refresh();
  runAll();
  EXPECT_EQ(updateChecks, 1);
  clock.advance(kHour);
  store->refresh();
  runAll();
  EXPECT_EQ(updateChecks, 1);  // within twelve hours
  EXPECT_EQ(dailyPings.size(), 2u);
}

}  // namespace
}  // namespace meterly::test
