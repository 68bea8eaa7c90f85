#pragma once

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AlertNotifier.h"
#include "app/AppSettings.h"
#include "app/QtTestApp.h"
#include "app/UsageStore.h"
#include "app/WorkerPool.h"
#include "platform/DefaultsStore.h"
#include "support/FixedClock.h"
#include "support/TempHome.h"

namespace meterly::test {

// Keeps the events a store hands over instead of posting them.
class RecordingNotifier : public AlertNotifier {
 public:
  // A connection without a name is none, and unlike a named one starts no thread of the bus
  // library: a fixture may still set its environment after this one (TestEnvironment.h).
  RecordingNotifier() : AlertNotifier(QDBusConnection(QString())) {}

  void deliver(const std::vector<UsageAlertEvent>& events, bool soundEnabled,
               std::function<void(const Accepted&)> done) override {
    deliveries.push_back({events, soundEnabled});
    if (done) done(Accepted(events.size(), true));
  }

  // A test notification waits for the test to answer it (`answerTest`).
  void sendTestNotification(int warningThreshold, int criticalThreshold, bool soundEnabled,
                            std::function<void(AlertTestResult)> done) override {
    tests.push_back({warningThreshold, criticalThreshold, soundEnabled, std::move(done)});
  }
  void answerTest(const AlertTestResult& result) {
    ASSERT_FALSE(tests.empty()) << "no test notification waits";
    auto done = std::move(tests.front().done);
    tests.erase(tests.begin());
    done(result);
  }
  void setStatus(AlertPermissionStatus status) { setPermissionStatus(status); }

  struct Delivery {
    std::vector<UsageAlertEvent> events;
    bool soundEnabled = false;
  };
  std::vector<Delivery> deliveries;
  struct TestRequest {
    int warning = 0;
    int critical = 0;
    bool sound = false;
    std::function<void(AlertTestResult)> done;
  };
  std::vector<TestRequest> tests;
};

// A job the store sent to the background, with the name the store gave it.
struct PendingJob {
  std::string label;  // "snapshot:codex", "radar:gpt", "tokenDetail:claude", "updateCheck", ...
  std::function<void()> run;
};

// A store over fake services: nothing runs off the test thread, and nothing the fixture makes
// starts a thread, so a derived fixture or a test may still set its environment (its time zone,
// its endpoints) before it makes the panel or anything else that starts one. Background jobs
// wait in a queue until the test runs them, in the order it chooses; their results reach the
// store as posted events, as they would from a worker.
class StoreFixture : public ::testing::Test {
 protected:
  StoreFixture() {
    // The admin key is read at once here (no key); the read's answer arrives as a posted event.
    settings = std::make_unique<AppSettings>(AppSettings::Options{
        &defaults, [](ProviderKind) { return std::optional<std::string>(); },
        [](std::function<void()> job) { job(); }});
    deliverPosted();
  }

  ~StoreFixture() override {
    store.reset();
    deliverPosted();
    // Jobs the panel started on the worker pools (the panel-open analytics event) end before
    // the temporary home is removed. The home's variables come back only if no thread is left
    // (TestEnvironment.h).
    EXPECT_TRUE(WorkerPool::drain(120000));
  }

  UsageStoreServices services() {
    UsageStoreServices s;
    s.fetchSnapshot = [this](ProviderKind kind, const ProviderContext& ctx) {
      fetchedKinds.push_back(kind);
      lastContext = ctx;
      auto it = cannedSnapshots.find(kind);
      if (it != cannedSnapshots.end()) return it->second;
      ProviderSnapshot snapshot;
      snapshot.kind = kind;
      snapshot.updatedAt = clock.now;
      return snapshot;
    };
    s.fetchRadar = [this](Vendor vendor, const std::optional<std::string>& customURL) {
      fetchedRadars.push_back(vendor);
      lastCustomURL = customURL;
      if (const auto canned = cannedRadars.find(vendor); canned != cannedRadars.end()) {
        OfficialRadarSnapshot radar = canned->second;
        radar.vendor = vendor;
        return radar;
      }
      OfficialRadarSnapshot radar;
      radar.vendor = vendor;
      radar.verdict = ShownText::clean("verdict " + rawString(vendor) + " #" +
                                       std::to_string(fetchedRadars.size()));
      return radar;
    };
    s.usageEvents = [this](ProviderKind kind, int days, Date now) {
      eventLoads.push_back({kind, days, now});
      return kind == ProviderKind::codex ? codexEvents : claudeEvents;
    };
    s.checkForUpdate = [this]() -> std::optional<UpdateInfo> {
      ++updateChecks;
      if (updateFailure) throw std::runtime_error(*updateFailure);
      return offeredUpdate;
    };
    s.currentVersion = [] { return std::string("0.1.0"); };
    s.trackDailyActive = [this](Date now) { dailyPings.push_back(now); };
    s.runDiagnosis = [this](Vendor vendor, const std::optional<ProviderSnapshot>& snapshot,
                            const std::optional<OfficialRadarSnapshot>& radar,
                            const std::vector<IPObservation>& history,
                            std::optional<double> previousScore, Date now) {
      diagnosisCalls.push_back({vendor, snapshot, radar, history, previousScore, now});
      if (diagnosisOutcome) return diagnosisOutcome(diagnosisCalls.back());
      DegradationDiagnostics::DiagnosisRunResult result;
      result.report.vendor = vendor;
      result.report.checkedAt = now;
      result.nextHistory = history;
      return result;
    };
    s.runLiveProbe = [this](Vendor vendor, Date now) {
      probeCalls.push_back({vendor, now});
      auto it = cannedProbes.find(vendor);
      LiveProbeResult result = it != cannedProbes.end() ? it->second : LiveProbeResult{};
      result.vendor = vendor;
      result.testedAt = now;
      return result;
    };
    s.clock = [this] { return clock.now; };
    s.runInBackground = [this](const std::string& name, std::function<void()> job) {
      jobs.push_back({name, std::move(job)});
    };
    s.calendar = Calendar::utc();
    s.startOnConstruction = false;
    return s;
  }

  // Every source of the table off but those listed, so that a test of a few sources holds
  // whatever sources the table adds.
  void enableOnly(const std::set<ProviderKind>& on) {
    for (ProviderKind kind : allCases<ProviderKind>()) settings->setEnabled(kind, on.contains(kind));
  }

  void makeStore(std::optional<UsageStoreServices> custom = std::nullopt) {
    store = std::make_unique<UsageStore>(settings.get(), &notifier,
                                         custom ? std::move(*custom) : services());
  }

  // Runs the first waiting job whose label starts with `prefix`, then hands its result over.
  void run(const std::string& prefix) {
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
      if (it->label.rfind(prefix, 0) == 0) {
        auto job = std::move(it->run);
        jobs.erase(it);
        job();
        deliverPosted();
        return;
      }
    }
    FAIL() << "no waiting job " << prefix << " among " << pendingLabels();
  }

  // Runs jobs (and what they start) until none is left.
  void runAll() {
    deliverPosted();
    while (!jobs.empty()) {
      auto job = std::move(jobs.front().run);
      jobs.pop_front();
      job();
      deliverPosted();
    }
  }

  std::string pendingLabels() const {
    std::string out;
    for (const auto& job : jobs) out += job.label + " ";
    return out;
  }

  bool hasJob(const std::string& prefix) const {
    for (const auto& job : jobs) {
      if (job.label.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  // A snapshot of `kind` with windows of the given titles and used percentages.
  ProviderSnapshot snapshotWith(ProviderKind kind,
                                const std::vector<std::pair<std::string, double>>& windows) {
    ProviderSnapshot snapshot;
    snapshot.kind = kind;
    snapshot.updatedAt = clock.now;
    for (const auto& [title, used] : windows) {
      QuotaWindow window;
      window.title = ShownText::clean(title);
      window.usedPercent = used;
      snapshot.windows.push_back(window);
    }
    return snapshot;
  }

  // What a diagnosis was run with.
  struct DiagnosisCall {
    Vendor vendor;
    std::optional<ProviderSnapshot> snapshot;
    std::optional<OfficialRadarSnapshot> radar;
    std::vector<IPObservation> history;
    std::optional<double> previousScore;
    Date now;
  };

  struct EventLoad {
    ProviderKind kind;
    int days;
    Date now;
  };

  TempHome home;
  DefaultsStore defaults{home.configHome() + "/meterly/defaults.json"};
  FixedClock clock{"2026-03-14T12:00:00Z"};
  std::unique_ptr<AppSettings> settings;
  RecordingNotifier notifier;
  std::unique_ptr<UsageStore> store;

  std::deque<PendingJob> jobs;
  std::map<ProviderKind, ProviderSnapshot> cannedSnapshots;
  std::vector<ProviderKind> fetchedKinds;
  std::vector<Vendor> fetchedRadars;
  std::map<Vendor, OfficialRadarSnapshot> cannedRadars;  // what a radar fetch returns, if set
  std::optional<ProviderContext> lastContext;
  std::optional<std::string> lastCustomURL;
  std::vector<UsageEvent> codexEvents;
  std::vector<UsageEvent> claudeEvents;
  std::vector<EventLoad> eventLoads;
  int updateChecks = 0;
  std::optional<std::string> updateFailure;
  std::optional<UpdateInfo> offeredUpdate;
  std::vector<Date> dailyPings;
  std::vector<DiagnosisCall> diagnosisCalls;
  // What a diagnosis returns; by default a report without items and the history unchanged.
  std::function<DegradationDiagnostics::DiagnosisRunResult(const DiagnosisCall&)> diagnosisOutcome;
  std::vector<std::pair<Vendor, Date>> probeCalls;
  std::map<Vendor, LiveProbeResult> cannedProbes;
};

}  // namespace meterly::test
