// A store job that throws: the exception stays on the worker, is logged once, and the operation
// ends as its other failures end, with its busy state cleared.
#include <stdexcept>

#include "app/LogCapture.h"
#include "app/StoreFixture.h"

namespace meterly::test {
namespace {

// A key-like string in the text: it must not reach the log.
const char* const kFailure = "worker broke sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123";

[[noreturn]] void fail() { throw std::runtime_error(kFailure); }

class StoreFailureTest : public StoreFixture {};

TEST_F(StoreFailureTest, AJobThatThrowsIsLoggedOnceAndItsOperationEnds) {
  struct Case {
    const char* name;
    const char* job;  // the name of the job that throws
    std::function<void(UsageStoreServices&)> breakService;
    std::function<void()> start;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a radar of a refresh", "radar:claude",
       [](UsageStoreServices& s) {
         auto fetch = s.fetchRadar;
         s.fetchRadar = [fetch](Vendor vendor, const std::optional<std::string>& url) {
           if (vendor == Vendor::claude) fail();
           return fetch(vendor, url);
         };
       },
       [&] { store->refresh(); },
       [&] {
         EXPECT_FALSE(store->isRefreshing());
         EXPECT_TRUE(store->snapshots().contains(ProviderKind::codex));
         ASSERT_TRUE(store->radars().contains(Vendor::claude));
         const OfficialRadarSnapshot& radar = store->radars().at(Vendor::claude);
         EXPECT_EQ(radar.verdict, "第三方雷达暂不可达");
         EXPECT_EQ(radar.level, RadarLevel::info);
         ASSERT_TRUE(radar.errorMessage.has_value());
         EXPECT_NE(radar.errorMessage->view().find("worker broke"), std::string::npos);
         EXPECT_TRUE(store->radars().contains(Vendor::gpt));
       }},
      {"the daily ping after a refresh", "dailyActive",
       [](UsageStoreServices& s) { s.trackDailyActive = [](Date) { fail(); }; },
       [&] { store->refresh(); },
       [&] {
         EXPECT_FALSE(store->isRefreshing());
         EXPECT_TRUE(store->lastRefresh().has_value());
         EXPECT_EQ(updateChecks, 1) << "the refresh went on to the update check";
       }},
      {"a token detail build", "tokenDetail:codex",
       [](UsageStoreServices& s) {
         s.usageEvents = [](ProviderKind, int, Date) -> std::vector<UsageEvent> { fail(); };
       },
       [&] { store->loadTokenDetail(ProviderKind::codex, false); },
       [&] {
         EXPECT_TRUE(store->loadingTokenDetails().empty());
         ASSERT_TRUE(store->tokenDetails().contains(ProviderKind::codex));
         EXPECT_FALSE(store->tokenDetails().at(ProviderKind::codex).hasData);
       }},
      {"a diagnosis", "diagnosis:gpt",
       [](UsageStoreServices& s) {
         s.runDiagnosis = [](Vendor, const std::optional<ProviderSnapshot>&,
                             const std::optional<OfficialRadarSnapshot>&,
                             const std::vector<IPObservation>&, std::optional<double>,
                             Date) -> DegradationDiagnostics::DiagnosisRunResult { fail(); };
       },
       [&] { store->runDiagnostics(Vendor::gpt, false); },
       [&] {
         EXPECT_TRUE(store->diagnosingVendors().empty());
         EXPECT_FALSE(store->diagnostics().contains(Vendor::gpt));
       }},
      {"the radar a diagnosis fetches", "radar:gpt",
       [](UsageStoreServices& s) {
         s.fetchRadar = [](Vendor, const std::optional<std::string>&) -> OfficialRadarSnapshot {
           fail();
         };
       },
       [&] { store->runDiagnostics(Vendor::gpt, true); },
       [&] {
         EXPECT_TRUE(store->diagnosingVendors().empty());
         EXPECT_TRUE(store->diagnostics().contains(Vendor::gpt));
         ASSERT_EQ(diagnosisCalls.size(), 1u) << "the diagnosis runs with the unreachable radar";
         ASSERT_TRUE(diagnosisCalls[0].radar.has_value());
         EXPECT_EQ(diagnosisCalls[0].radar->verdict, "第三方雷达暂不可达");
       }},
      {"a live probe", "probe:claude",
       [](UsageStoreServices& s) { s.runLiveProbe = [](Vendor, Date) -> LiveProbeResult { fail(); }; },
       [&] { store->runLiveProbe(Vendor::claude); },
       [&] {
         EXPECT_TRUE(store->probingVendors().empty());
         ASSERT_TRUE(store->liveProbes().contains(Vendor::claude));
         const LiveProbeResult& result = store->liveProbes().at(Vendor::claude);
         EXPECT_EQ(result.status, LiveProbeStatus::error);
         EXPECT_EQ(result.headline, "试金石调用失败");
         EXPECT_NE(result.detail.find("worker broke"), std::string::npos);
         EXPECT_EQ(result.detail.find("abcdefghijklmnop"), std::string::npos);
         EXPECT_EQ(result.testedAt, clock.now);
         EXPECT_EQ(store->diagnosticSeverity(Vendor::claude), DiagnosticSeverity::info);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.reset();
    jobs.clear();
    deliverPosted();
    diagnosisCalls.clear();
    updateChecks = 0;
    UsageStoreServices broken = services();
    c.breakService(broken);
    makeStore(std::move(broken));

    LogCapture log("meterly.worker");
    c.start();
    runAll();
    c.check();
    const std::vector<QString> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].contains(QString::fromLatin1(c.job))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("worker broke"))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("abcdefghijklmnop"))) << lines[0].toStdString();
  }
}

// Sources a radar or a diagnosis could do without, that said nothing, are logged with why: a
// radar's once for as long as its reasons stay the same, a diagnosis's with each run.
TEST_F(StoreFailureTest, SourcesThatSaidNothingAreLoggedWithWhy) {
  OfficialRadarSnapshot radar;
  radar.sourceFailures = {"the status page: HTTP 502"};
  cannedRadars[Vendor::claude] = radar;
  diagnosisOutcome = [](const DiagnosisCall& call) {
    DegradationDiagnostics::DiagnosisRunResult result;
    result.report.vendor = call.vendor;
    result.sourceFailures = {"the benchmark page: 127.0.0.1：HTTP 500"};
    return result;
  };
  makeStore();
  LogCapture log("meterly.worker");
  const auto claudeLines = [&] {
    std::vector<QString> lines;
    for (const QString& line : log.lines()) {
      if (line.contains(QStringLiteral("of claude"))) lines.push_back(line);
    }
    return lines;
  };

  store->refresh();
  runAll();
  EXPECT_EQ(claudeLines(), std::vector<QString>{"radar of claude: the status page: HTTP 502"});
  store->refresh();
  runAll();
  EXPECT_EQ(claudeLines().size(), 1u) << "the same reason is not logged again";

  cannedRadars[Vendor::claude].sourceFailures = {"the status page: HTTP 503"};
  store->refresh();
  runAll();
  ASSERT_EQ(claudeLines().size(), 2u);
  EXPECT_EQ(claudeLines()[1], "radar of claude: the status page: HTTP 503");

  store->runDiagnostics(Vendor::claude, false);
  runAll();
  ASSERT_EQ(claudeLines().size(), 3u);
  EXPECT_EQ(claudeLines()[2], QString::fromStdString(
                                  "diagnosis of claude: the benchmark page: 127.0.0.1：HTTP 500"));
}

}  // namespace
}  // namespace meterly::test
