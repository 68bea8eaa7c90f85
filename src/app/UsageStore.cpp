/*
 * Holds the fetched state that the tray and panel read, and starts the work that fills it, all
 * from the UI thread. Every job goes through inBackground, which runs it with
 * services_.runInBackground and posts its result or failure back through the lifeline, so nothing
 * is applied once the store is destroyed. A refresh comes from the timer, from construction or
 * from a secret becoming known. It picks the enabled kinds whose secret is known, and startRefresh
 * starts one job per kind and per radar vendor. Each arrival passes through applySnapshot or
 * applyRadar into advance, which publishes snapshots first and radars second, then calls
 * finishFetching. That evaluates the usage alerts, whose states are committed only when the
 * notifier answers, queues token-detail reloads and the update check, and clears the refreshing
 * flag.
 */
#include "app/UsageStore.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <exception>

#include "app/AlertNotifier.h"
#include "app/AppSettings.h"
#include "app/Log.h"
#include "app/MemoryTrim.h"
#include "app/WorkerPool.h"
#include "core/alerts/MenuBarLabel.h"
#include "core/alerts/UsageAlertEngine.h"
#include "core/analytics/Analytics.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/update/UpdateChecker.h"
#include "platform/Paths.h"
#include "base/Whitespace.h"
#include "providers/Providers.h"
#include "providers/Sources.h"
#include "core/probe/ProbeGrading.h"
#include "providers/probe/LiveIQProbe.h"
#include "providers/radar/RadarProvider.h"

namespace meterly {

// Each lambda captures nothing and forwards to a static entry point, so copies of the struct
// handed to worker jobs all reach the same implementations.
UsageStoreServices UsageStoreServices::live() {
  UsageStoreServices services;
  services.fetchSnapshot = [](ProviderKind kind, const ProviderContext& ctx) {
    return Providers::snapshot(kind, ctx);
  };
  services.fetchRadar = [](Vendor vendor, const std::optional<std::string>& customURL) {
    return RadarProvider::fetch(vendor, customURL);
  };
  services.usageEvents = [](ProviderKind kind, int days, Date now) {
    const auto read = Sources::of(kind).usageEvents;
    // A source without a usage-event reader yields an empty list rather than a null call, so its
    // report is built from no events.
    return read != nullptr ? read(days, now) : std::vector<UsageEvent>{};
  };
  services.checkForUpdate = [] { return UpdateChecker::check(); };
  services.currentVersion = [] { return UpdateChecker::currentVersion(); };
  services.trackDailyActive = [](Date now) { Analytics::shared().trackDailyActiveIfNeeded(now); };
  services.runDiagnosis = [](Vendor vendor, const std::optional<ProviderSnapshot>& snapshot,
                             const std::optional<OfficialRadarSnapshot>& radar,
                             const std::vector<IPObservation>& history,
                             std::optional<double> previousScore, Date now) {
    // The user's files and environment, without our own secrets, as `--diagnose` reads them.
    return DegradationDiagnostics::run(vendor, snapshot, radar, history, previousScore, now,
                                       Paths::home(), Shell::childEnvironment());
  };
  services.runLiveProbe = [](Vendor vendor, Date now) { return LiveIQProbe::run(vendor, now); };
  services.clock = [] { return Date::now(); };
  services.runInBackground = [](const std::string& name, std::function<void()> job) {
    WorkerPool::start(WorkerPool::shared(), name, std::move(job));
  };
  return services;
}

// One refresh's fetching: what has come back so far, in the order it came.
struct UsageStore::RefreshRun {
  // Starts at the number of jobs started and drops by one per arrival; advance publishes when it
  // reaches zero.
  std::size_t pendingSnapshots = 0;
  std::size_t pendingRadars = 0;
  std::vector<ProviderSnapshot> arrivedSnapshots;
  std::vector<OfficialRadarSnapshot> arrivedRadars;
  // advance runs once after the jobs start and once per arrival, so these flags keep the snapshots
  // from being published twice and finishFetching from running twice.
  bool snapshotsPublished = false;
  bool finished = false;
};

UsageStore::UsageStore(AppSettings* settings, AlertNotifier* notifier, QObject* parent)
    : UsageStore(settings, notifier, UsageStoreServices::live(), parent) {}

UsageStore::UsageStore(AppSettings* settings, AlertNotifier* notifier,
                       UsageStoreServices services, QObject* parent)
    : QObject(parent),
      lifeline_(this),
      settings_(settings),
      notifier_(notifier != nullptr ? notifier : new AlertNotifier(this)),
      services_(std::move(services)) {
  // Loaded before any evaluation, so the first refresh compares against the persisted states.
  alertStates_ = settings_->loadAlertStates();

  // The notifier's callback may run after the settings object is gone; the QPointer turns it into
  // a no-op then.
  QPointer<AppSettings> weakSettings(settings_);
  notifier_->onSelectVendor = [weakSettings](Vendor vendor) {
    if (weakSettings) weakSettings->set<Setting::selectedVendor>(vendor);
  };
  connect(settings_, &AppSettings::changed, this, &UsageStore::settingChanged);

  // Scheduled even when startOnConstruction is false, so refreshIntervalMs is never 0 after
  // construction.
  scheduleTimer();

  if (services_.startOnConstruction) {
    // A zero delay defers the first refresh until the event loop runs, after the caller has had a
    // chance to connect to the store's signals.
    QTimer::singleShot(0, this, &UsageStore::refresh);
    QTimer::singleShot(services_.startupUpdateCheckDelayMs, this,
                       [this] { checkForUpdates(false); });
  }
}

// Cut first, so a worker that finishes during destruction posts nothing back to the dying store.
UsageStore::~UsageStore() { lifeline_.cut(); }

template <typename Result>
void UsageStore::inBackground(const std::string& name, std::function<Result()> job,
                              std::function<void(Result)> apply,
                              std::function<void(const std::string&)> failed) {
  // The lifeline handle is captured by value; the job, apply and failed are moved in, and the
  // whole closure runs on a worker.
  services_.runInBackground(name, [name, home = lifeline_.handle(), job = std::move(job),
                                   apply = std::move(apply), failed = std::move(failed)]() mutable {
    // A shared pointer lets the result be created only on success, without Result being
    // default-constructible, and keeps the posted closure copyable.
    std::shared_ptr<Result> result;
    const auto failure =
        WorkerPool::runGuarded(name, [&] { result = std::make_shared<Result>(job()); });
    if (failure) {
      // The failure text is copied into the posted closure, since the optional returned by
      // runGuarded dies with this worker lambda.
      home.post([failed = std::move(failed), text = *failure] { failed(text); });
      return;
    }
    home.post([apply = std::move(apply), result] { apply(std::move(*result)); });
  });
}

void UsageStore::settingChanged(Setting key) {
  switch (key) {
    case Setting::refreshMinutes:
      scheduleTimer();  // the new interval counts from now
      break;
    case Setting::secrets: {
      // The sources that waited for their secret and know it now are fetched; during a refresh,
      // after it.
      if (isRefreshing_) break;
      std::vector<ProviderKind> ready;
      // Every kind whose secret is now known leaves the list, enabled or not. Example: awaiting
      // {A, B}, A known and enabled, B unknown: ready becomes {A} and awaiting becomes {B}.
      std::erase_if(awaitingSecret_, [this, &ready](ProviderKind kind) {
        if (!settings_->secretKnown(kind)) return false;
        if (settings_->isEnabled(kind)) ready.push_back(kind);  // unless switched off meanwhile
        return true;
      });
      // No radars are fetched here; startRefresh sets the refreshing flag, so a further secret
      // that arrives meanwhile waits for this run to finish.
      if (!ready.empty()) startRefresh(ready, {});
      break;
    }
    // Read where they are used (a refresh, the label, the alerts, the panel's next input):
    // nothing the store runs changes with them.
    case Setting::menuBarStyle:
    case Setting::appearance:
    case Setting::selectedVendor:
    case Setting::disabled:
    case Setting::anthropicBudget:
    case Setting::showRadar:
    case Setting::customRadarURL:
    case Setting::ignoredUpdateVersion:
    case Setting::usageAlertsEnabled:
    case Setting::warningThresholdPercent:
    case Setting::criticalThresholdPercent:
    case Setting::notifyOnExhausted:
    case Setting::notifyOnResetRecovery:
    case Setting::alertSoundEnabled:
      break;
  }
}

int UsageStore::refreshIntervalMs() const { return timer_ != nullptr ? timer_->interval() : 0; }

void UsageStore::scheduleTimer() {
  if (timer_ == nullptr) {
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &UsageStore::refresh);
  }
  timer_->stop();
  // At least one minute; at most what a timer's millisecond count can hold (about 24 days).
  const int minutes = std::clamp(settings_->get<Setting::refreshMinutes>(), 1, INT_MAX / 60000);
  timer_->start(minutes * 60000);
}

void UsageStore::setRefreshing(bool on) {
  if (isRefreshing_ == on) return;
  isRefreshing_ = on;
  // The signal is emitted only on a real change, so a repeated call makes no extra notification.
  emit isRefreshingChanged();
}

void UsageStore::refresh() {
  // A call during a refresh is dropped, not queued; the timer or the next secrets change brings
  // the next one.
  if (isRefreshing_) return;
  std::vector<ProviderKind> kindsToFetch;
  for (ProviderKind kind : allCases<ProviderKind>()) {
    if (!settings_->isEnabled(kind)) continue;
    if (!settings_->secretKnown(kind)) {
      // Each kind is recorded once, however many refreshes skip it.
      if (std::find(awaitingSecret_.begin(), awaitingSecret_.end(), kind) == awaitingSecret_.end()) {
        awaitingSecret_.push_back(kind);
      }
      continue;
    }
    kindsToFetch.push_back(kind);
  }
  const std::vector<Vendor> radarVendors = settings_->get<Setting::showRadar>()
                                               ? settings_->enabledVendors()
                                               : std::vector<Vendor>{};
  startRefresh(kindsToFetch, radarVendors);
}

void UsageStore::startRefresh(const std::vector<ProviderKind>& kindsToFetch,
                              const std::vector<Vendor>& radarVendors) {
  setRefreshing(true);
  // The context is captured by value in each job, so a settings change during the refresh does not
  // reach jobs already started.
  const ProviderContext ctx{settings_->secrets(), settings_->get<Setting::anthropicBudget>()};
  const std::optional<std::string> customURL = customRadarURL();

  // Shared by every result callback of this refresh and freed once the last of them has run.
  auto run = std::make_shared<RefreshRun>();
  run->pendingSnapshots = kindsToFetch.size();
  run->pendingRadars = radarVendors.size();

  for (ProviderKind kind : kindsToFetch) {
    inBackground<ProviderSnapshot>(
        "snapshot:" + rawString(kind),
        [fetch = services_.fetchSnapshot, kind, ctx] {
          return Providers::guarded(kind, [&] { return fetch(kind, ctx); });
        },
        [this, run](ProviderSnapshot snapshot) { applySnapshot(run, std::move(snapshot)); },
        [this, run, kind](const std::string& failure) {
          // A job that throws past the guard still counts as arrived, as an error snapshot, so
          // pendingSnapshots reaches zero and the refresh can finish.
          applySnapshot(
              run, Providers::failureSnapshot(kind, SnapshotState::error, ShownText::clean(failure),
                                              services_.clock()));
        });
  }
  for (Vendor vendor : radarVendors) {
    inBackground<OfficialRadarSnapshot>(
        "radar:" + rawString(vendor), [fetch = services_.fetchRadar, vendor, customURL] { return fetch(vendor, customURL); },
        [this, run](OfficialRadarSnapshot radar) { applyRadar(run, std::move(radar)); },
        [this, run, vendor](const std::string& failure) {
          // A failed radar becomes an unreachable radar for the same reason: pendingRadars must
          // reach zero.
          applyRadar(run, RadarProvider::unreachable(vendor, failure, services_.clock()));
        });
  }
  // With nothing to fetch, for example when every enabled source awaits its secret, this call
  // alone publishes and finishes the refresh. If results already came back, the flags make it a
  // no-op.
  advance(run);
}

std::optional<std::string> UsageStore::customRadarURL() const {
  std::string trimmed = trimWhitespace(settings_->get<Setting::customRadarURL>());
  // A blank or all-whitespace address counts as no custom address.
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

void UsageStore::applySnapshot(const std::shared_ptr<RefreshRun>& run, ProviderSnapshot snapshot) {
  run->arrivedSnapshots.push_back(std::move(snapshot));
  --run->pendingSnapshots;
  advance(run);
}

void UsageStore::logRadarFailures(const OfficialRadarSnapshot& radar) {
  // The first lookup creates an empty entry, so a radar whose first report has no failures logs
  // nothing.
  std::vector<std::string>& logged = loggedRadarFailures_[radar.vendor];
  // The whole list is compared in order. Example: [a] then [a] logs once; [a] then [a, b] logs
  // both a and b again.
  if (logged == radar.sourceFailures) return;
  logged = radar.sourceFailures;
  for (const std::string& failure : logged) {
    qCInfo(lcWorker, "radar of %s: %s", rawString(radar.vendor).c_str(), failure.c_str());
  }
}

void UsageStore::applyRadar(const std::shared_ptr<RefreshRun>& run, OfficialRadarSnapshot radar) {
  logRadarFailures(radar);
  run->arrivedRadars.push_back(std::move(radar));
  --run->pendingRadars;
  advance(run);
}

// Snapshots are published as soon as the last of them has come, radars once they have all come
// and the snapshots are out.
void UsageStore::advance(const std::shared_ptr<RefreshRun>& run) {
  // Snapshots are applied in arrival order, each replacing its kind's earlier one.
  if (!run->snapshotsPublished && run->pendingSnapshots == 0) {
    run->snapshotsPublished = true;
    bool reports = false;
    for (auto& snapshot : run->arrivedSnapshots) {
      if (snapshot.tokenDetail) {
        // This bumps the kind's write counter, so a token-detail load already running for that
        // kind drops its older result.
        setTokenDetail(snapshot.kind, *snapshot.tokenDetail);
        reports = true;
      }
      snapshots_[snapshot.kind] = std::move(snapshot);
    }
    // A refresh that fetched no kinds, such as one started only for radars, emits nothing here.
    if (!run->arrivedSnapshots.empty()) {
      emit snapshotsChanged();
      if (reports) emit tokenDetailsChanged();
      emit changed();
    }
    // The entries were moved from, so they are cleared rather than kept.
    run->arrivedSnapshots.clear();
  }
  // Radars that arrive before the last snapshot wait here until the snapshots are out.
  if (run->snapshotsPublished && run->pendingRadars == 0 && !run->finished) {
    run->finished = true;
    for (auto& radar : run->arrivedRadars) radars_[radar.vendor] = std::move(radar);
    if (!run->arrivedRadars.empty()) {
      emit radarsChanged();
      emit changed();
    }
    run->arrivedRadars.clear();
    finishFetching();
  }
}

std::vector<ProviderKind> UsageStore::logReportsToReload() const {
  // Reports that come with their snapshots are new already.
  std::vector<ProviderKind> kinds;
  // Only kinds that already have a report are reloaded, so a report never asked for is never built
  // by a refresh. Reports of origin localLogs and none both qualify.
  for (const auto& [kind, report] : tokenDetails_) {
    if (sourceTraits(kind).tokenDetail != TokenDetailOrigin::snapshot && settings_->isEnabled(kind)) {
      kinds.push_back(kind);
    }
  }
  return kinds;
}

void UsageStore::finishFetching() {
  // Set even when every fetch failed, since the refresh itself ended.
  lastRefresh_ = services_.clock();
  emit lastRefreshChanged();
  // Evaluated after the snapshots were published, so the alerts see this refresh's data.
  evaluateUsageAlerts(services_.clock());

  const std::vector<ProviderKind> reload = logReportsToReload();
  if (!reload.empty()) {
    // Queued, so the reload begins only after this function has returned. reloadTokenDetails then
    // loads the kinds one after another.
    QMetaObject::invokeMethod(
        this, [this, reload] { reloadTokenDetails(reload, 0); }, Qt::QueuedConnection);
  }
  const Date now = services_.clock();
  // The guard's result is ignored: a throw from the tracker is only logged.
  services_.runInBackground("dailyActive", [track = services_.trackDailyActive, now] {
    (void)WorkerPool::runGuarded("dailyActive", [&] { track(now); });
  });
  // Automatic checks are throttled by autoUpdateInterval, so most refreshes start no network
  // request here.
  QMetaObject::invokeMethod(
      this, [this] { checkForUpdates(false); }, Qt::QueuedConnection);

  // Cleared before the check below, so the queued secrets change is not turned away by its own
  // isRefreshing_ test unless a new refresh has started meanwhile.
  setRefreshing(false);
  // A secret that was read while this refresh ran brings the sources that waited for it.
  if (std::any_of(awaitingSecret_.begin(), awaitingSecret_.end(),
                  [this](ProviderKind kind) { return settings_->secretKnown(kind); })) {
    QMetaObject::invokeMethod(
        this, [this] { settingChanged(Setting::secrets); }, Qt::QueuedConnection);
  }
}

// A window is recorded as notified only once the notification server has taken its event: the
// engine's next state of a window with events is held back until the delivery is answered, and
// the window keeps its earlier state meanwhile. A refused event thus leaves the window as it was,
// and the next refresh offers the same event again.
void UsageStore::evaluateUsageAlerts(Date now) {
  const UsageAlertConfig config = settings_->alertConfig();
  auto evaluation =
      UsageAlertEngine::evaluate(snapshots_, enabledKinds(), config, alertStates_, now);
  UsageAlertStates next = std::move(evaluation.nextStates);
  // A window whose earlier events are still being delivered stays as it is, and its new events
  // wait for the next refresh.
  std::vector<UsageAlertEvent> events;
  for (UsageAlertEvent& event : evaluation.events) {
    // These events are not lost: the engine proposes them again once the window's delivery has
    // been answered.
    if (!deliveringAlertKeys_.contains(event.stateKey)) events.push_back(std::move(event));
  }
  UsageAlertStates proposed;
  // proposed holds the engine's next state only for windows with new events. A window the engine
  // keeps no state for is left out, and alertsDelivered then leaves it unchanged.
  for (const UsageAlertEvent& event : events) {
    const std::string& key = event.stateKey;
    if (const auto it = next.find(key); it != next.end()) proposed[key] = it->second;
    deliveringAlertKeys_.insert(key);
  }
  // Every window in delivery, including those just added, goes back to its stored state, or is
  // dropped if it had none. Example: stored warning, engine proposes critical with an event: next
  // keeps warning and proposed holds critical.
  for (const std::string& key : deliveringAlertKeys_) {
    if (const auto it = alertStates_.find(key); it != alertStates_.end()) {
      next[key] = it->second;
    } else {
      next.erase(key);
    }
  }
  // Saved only when it differs, so a quiet refresh writes nothing.
  setAlertStates(std::move(next));
  if (events.empty()) return;
  QPointer<AlertNotifier> notifier(notifier_);
  // By the time the queued call or the server's answer runs, either object may be gone; the
  // QPointers make both cases a no-op.
  QPointer<UsageStore> self(this);
  QMetaObject::invokeMethod(
      notifier_,
      [notifier, self, events = std::move(events), proposed = std::move(proposed),
       sound = config.soundEnabled] {
        auto answered = [self, events, proposed](const std::vector<bool>& accepted) {
          if (self) self->alertsDelivered(events, accepted, proposed);
        };
        if (notifier) {
          notifier->deliver(events, sound, answered);
        } else {
          // Without a notifier every event counts as refused, which frees the windows so the next
          // refresh offers them again.
          answered(std::vector<bool>(events.size(), false));
        }
      },
      Qt::QueuedConnection);
}

void UsageStore::alertsDelivered(const std::vector<UsageAlertEvent>& events,
                                 const std::vector<bool>& accepted,
                                 const UsageAlertStates& proposed) {
  // Per window: which of its events the server took.
  struct Outcome {
    bool escalationTaken = false;
    bool recoveryTaken = false;
  };
  std::map<std::string, Outcome> outcomes;
  for (std::size_t i = 0; i < events.size(); ++i) {
    Outcome& outcome = outcomes[events[i].stateKey];
    // A shorter answer list counts the missing events as refused.
    const bool taken = i < accepted.size() && accepted[i];
    // Within one window, any accepted event of a kind is enough, so one refusal among several does
    // not undo an accepted one.
    if (events[i].kind == UsageAlertEventKind::recovered) {
      outcome.recoveryTaken = outcome.recoveryTaken || taken;
    } else {
      outcome.escalationTaken = outcome.escalationTaken || taken;
    }
  }
  // Built from the current states, so windows evaluated since this delivery began keep what they
  // got.
  UsageAlertStates next = alertStates_;
  for (const auto& [key, outcome] : outcomes) {
    // Freed whatever the answer was, so the window takes part in the next evaluation.
    deliveringAlertKeys_.erase(key);
    const auto it = proposed.find(key);
    if (it == proposed.end()) continue;  // the engine kept no state for it
    // An accepted escalation wins over the recovery case, even when both were taken.
    if (outcome.escalationTaken) {
      next[key] = it->second;
    } else if (outcome.recoveryTaken) {
      // The window was reset and said so; the new level was not shown, so it is not recorded.
      UsageAlertState reset = it->second;
      reset.lastNotifiedSeverity = UsageAlertSeverity::none;
      reset.wasAlertedInCycle = false;
      next[key] = reset;
    }
    // Nothing taken: the window keeps the state it had before these events.
  }
  setAlertStates(std::move(next));
}

void UsageStore::setAlertStates(UsageAlertStates states) {
  // No change means no save, which keeps settings writes to real changes.
  if (states == alertStates_) return;
  alertStates_ = std::move(states);
  settings_->saveAlertStates(alertStates_);
}

void UsageStore::reloadTokenDetails(std::vector<ProviderKind> kinds, std::size_t index) {
  if (index >= kinds.size()) return;
  const ProviderKind kind = kinds[index];
  // The next kind starts only from this one's done callback, so the loads run one at a time.
  // Example: for [A, B], A loads, its finish moves to index 1, B loads, and index 2 ends the
  // chain.
  loadTokenDetail(kind, true, [this, kinds = std::move(kinds), index]() mutable {
    reloadTokenDetails(std::move(kinds), index + 1);
  });
}

void UsageStore::loadTokenDetail(ProviderKind kind, bool force, std::function<void()> done) {
  // A kind that is already loading calls done at once, so a reload chain moves on instead of
  // stalling.
  if ((!force && tokenDetails_.contains(kind)) || loadingTokenDetails_.contains(kind)) {
    if (done) done();
    return;
  }
  loadingTokenDetails_.insert(kind);
  emit loadingTokenDetailsChanged();
  const Date now = services_.clock();
  const Calendar calendar = services_.calendar;

  const SourceTraits& source = sourceTraits(kind);
  const auto emptyReport = [&source, kind, now, calendar] {
    const std::optional<std::string> note =
        source.tokenDetailNote.empty() ? std::nullopt
                                       : std::optional<std::string>(source.tokenDetailNote);
    return TokenUsageAnalytics::makeDetailReport({}, vendor(kind), kind,
                                                 std::string(source.tokenDetailLabel), now,
                                                 calendar, {}, {}, note);
  };
  std::function<TokenDetailReport()> build;
  switch (source.tokenDetail) {
    case TokenDetailOrigin::localLogs:
      build = [events = services_.usageEvents, kind, now, calendar,
               label = std::string(source.tokenDetailLabel)] {
        auto report = TokenUsageAnalytics::makeDetailReport(events(kind, tokenDetailDays, now),
                                                            vendor(kind), kind, label, now, calendar);
        MemoryTrim::afterLogReport();  // the event list is gone
        return report;
      };
      break;
    case TokenDetailOrigin::snapshot: {
      // The report that came with the snapshot, else an empty one that says what to do.
      const auto it = snapshots_.find(kind);
      if (it != snapshots_.end() && it->second.tokenDetail) {
        // The snapshot's report is copied, so the worker does not touch snapshots_.
        build = [report = *it->second.tokenDetail] { return report; };
      } else {
        build = emptyReport;
      }
      break;
    }
    case TokenDetailOrigin::none: build = emptyReport; break;
  }

  // A report that arrives while this one is built (with a refresh's snapshot) is newer.
  const std::uint64_t writes = tokenDetailWrites_[kind];
  auto finish = [this, kind, writes,
                 done = std::move(done)](std::optional<TokenDetailReport> report) {
    if (report && tokenDetailWrites_[kind] == writes) setTokenDetail(kind, std::move(*report));
    // The loading state clears even when the report is dropped, so the panel never stays waiting.
    loadingTokenDetails_.erase(kind);
    emit tokenDetailsChanged();
    emit loadingTokenDetailsChanged();
    emit changed();
    if (done) done();
  };
  inBackground<TokenDetailReport>(
      "tokenDetail:" + rawString(kind), std::move(build),
      [finish](TokenDetailReport report) { finish(std::move(report)); },
      // A build that broke off shows what logs that cannot be read show: a report without data.
      // A report already there stays.
      [this, kind, finish, emptyReport](const std::string&) {
        finish(tokenDetails_.contains(kind) ? std::nullopt
                                            : std::optional<TokenDetailReport>(emptyReport()));
      });
}

void UsageStore::setTokenDetail(ProviderKind kind, TokenDetailReport report) {
  tokenDetails_[kind] = std::move(report);
  // Counted per kind, so loads of other kinds are not invalidated.
  ++tokenDetailWrites_[kind];
}

void UsageStore::setUpdateState(UpdateCheckState state) {
  if (updateState_ == state) return;
  updateState_ = std::move(state);
  emit updateStateChanged();
  emit changed();
}

namespace {

struct UpdateOutcome {
  // A failure wins over the info; with neither, the feed offered nothing.
  std::optional<UpdateInfo> info;
  std::optional<std::string> failure;
};

}  // namespace

void UsageStore::checkForUpdates(bool manual, std::function<void()> done) {
  const Date now = services_.clock();
  if (manual) {
    setUpdateState(UpdateCheckState::checking());
  } else if (lastUpdateCheckAt_ && now - *lastUpdateCheckAt_ < autoUpdateInterval) {
    if (done) done();
    return;
  }
  // Set before the request goes out, so a failed check also counts and automatic calls during a
  // running check are skipped.
  lastUpdateCheckAt_ = now;

  std::function<void(UpdateOutcome)> apply = [this, manual,
                                              done = std::move(done)](UpdateOutcome outcome) {
    if (outcome.failure) {
      // A failed automatic check leaves the state as it was, so an update already offered stays
      // offered.
      if (manual) setUpdateState(UpdateCheckState::failed(*outcome.failure));
    } else if (outcome.info) {
      setUpdateState(UpdateCheckState::available(*outcome.info));
    } else {
      // After an automatic check that finds nothing, the state goes back to idle, which also
      // withdraws an earlier offer.
      setUpdateState(manual ? UpdateCheckState::upToDate(services_.currentVersion())
                            : UpdateCheckState::idle());
    }
    if (done) done();
  };
  inBackground<UpdateOutcome>(
      "updateCheck", [check = services_.checkForUpdate] {
        try {
          return UpdateOutcome{check(), std::nullopt};
        } catch (const std::exception& error) {
          return UpdateOutcome{std::nullopt, std::string(error.what())};
        } catch (...) {
          // An exception that is not a std::exception gets a fixed text.
          return UpdateOutcome{std::nullopt, std::string("未知错误")};
        }
      },
      apply, [apply](const std::string& failure) { apply(UpdateOutcome{std::nullopt, failure}); });
}

std::optional<UpdateInfo> UsageStore::visibleUpdateBanner() const {
  if (updateState_.kind != UpdateCheckState::Kind::available || !updateState_.info) {
    return std::nullopt;
  }
  const UpdateInfo& info = *updateState_.info;
  // A forced update shows even when its version was dismissed.
  if (info.force) return info;
  if (info.version == settings_->get<Setting::ignoredUpdateVersion>()) return std::nullopt;
  return info;
}

void UsageStore::runDiagnostics(Vendor vendor, bool forceRefreshRadar) {
  if (diagnosingVendors_.contains(vendor)) return;
  // Marked busy before any radar fetch; only diagnose's result or failure callback clears it.
  diagnosingVendors_.insert(vendor);
  emit diagnosingVendorsChanged();

  // A stored radar is reused however old it is, unless forceRefreshRadar asks for a new one.
  if (const auto stored = radars_.find(vendor); stored != radars_.end() && !forceRefreshRadar) {
    diagnose(vendor, stored->second);
    return;
  }
  inBackground<OfficialRadarSnapshot>(
      "radar:" + rawString(vendor),
      [fetch = services_.fetchRadar, vendor, customURL = customRadarURL()] {
        return fetch(vendor, customURL);
      },
      [this, vendor](OfficialRadarSnapshot radar) {
        diagnoseWithNewRadar(vendor, std::move(radar));
      },
      [this, vendor](const std::string& failure) {
        diagnoseWithNewRadar(vendor,
                             RadarProvider::unreachable(vendor, failure, services_.clock()));
      });
}

void UsageStore::diagnoseWithNewRadar(Vendor vendor, OfficialRadarSnapshot radar) {
  logRadarFailures(radar);
  // Stored even with the radar display off, and copied because the radar is then moved into the
  // diagnosis.
  radars_[vendor] = radar;
  emit radarsChanged();
  emit changed();
  diagnose(vendor, std::move(radar));
}

void UsageStore::diagnose(Vendor vendor, OfficialRadarSnapshot radar) {
  std::optional<ProviderSnapshot> snapshot;
  if (const auto it = snapshots_.find(mainKind(vendor)); it != snapshots_.end()) {
    // The vendor's main kind alone is used; without a snapshot for it, the diagnosis runs with
    // none.
    snapshot = it->second;
  }
  inBackground<DegradationDiagnostics::DiagnosisRunResult>(
      "diagnosis:" + rawString(vendor),
      [run = services_.runDiagnosis, vendor, snapshot = std::move(snapshot),
       radar = std::move(radar), history = settings_->loadIPHistory(vendor),
       previous = settings_->loadBenchmarkScore(vendor), now = services_.clock()] {
        return run(vendor, snapshot, radar, history, previous, now);
      },
      [this, vendor](DegradationDiagnostics::DiagnosisRunResult result) {
        for (const std::string& failure : result.sourceFailures) {
          qCInfo(lcWorker, "diagnosis of %s: %s", rawString(vendor).c_str(), failure.c_str());
        }
        diagnostics_[vendor] = std::move(result.report);
        // Stored on every successful run, so the next diagnosis builds on it.
        settings_->saveIPHistory(result.nextHistory, vendor);
        // Without a new score the last one stays.
        if (result.latestBenchmarkScore) {
          settings_->saveBenchmarkScore(*result.latestBenchmarkScore, vendor);
        }
        diagnosingVendors_.erase(vendor);
        emit diagnosticsChanged();
        emit diagnosingVendorsChanged();
        emit changed();
      },
      // A run that broke off has no report to show: the last one stays, nothing is stored.
      [this, vendor](const std::string&) {
        // Only the busy state clears; the last report stays and changed is not emitted.
        diagnosingVendors_.erase(vendor);
        emit diagnosingVendorsChanged();
      });
}

void UsageStore::runLiveProbe(Vendor vendor) {
  if (probingVendors_.contains(vendor)) return;
  probingVendors_.insert(vendor);
  emit probingVendorsChanged();
  std::function<void(LiveProbeResult)> apply = [this, vendor](LiveProbeResult result) {
    liveProbes_[vendor] = std::move(result);
    probingVendors_.erase(vendor);
    emit liveProbesChanged();
    emit probingVendorsChanged();
    emit changed();
  };
  inBackground<LiveProbeResult>(
      "probe:" + rawString(vendor),
      [probe = services_.runLiveProbe, vendor, now = services_.clock()] {
        return probe(vendor, now);
      },
      apply, [this, apply, vendor](const std::string& failure) {
        // A probe that throws becomes a broken-run result, so the vendor shows a result and leaves
        // the probing set.
        apply(LiveIQProbe::brokenRunResult(vendor, failure, services_.clock()));
      });
}

DiagnosticSeverity UsageStore::diagnosticSeverity(Vendor vendor) const {
  DiagnosticSeverity level = DiagnosticSeverity::pass;
  if (const auto report = diagnostics_.find(vendor); report != diagnostics_.end()) {
    level = report->second.highestSeverity();
  }
  if (const auto probe = liveProbes_.find(vendor); probe != liveProbes_.end()) {
    // std::max compares enum values, so the order in which DiagnosticSeverity is declared decides
    // which level is higher.
    level = std::max(level, severity(probe->second.status));
  }
  return level;
}

std::set<ProviderKind> UsageStore::enabledKinds() const {
  std::set<ProviderKind> enabled;
  for (ProviderKind kind : allCases<ProviderKind>()) {
    if (settings_->isEnabled(kind)) enabled.insert(kind);
  }
  return enabled;
}

MenuBarLabel::Inputs UsageStore::labelInputs() const {
  return {snapshots_, settings_->values()};
}

std::vector<ActiveWindowAlert> UsageStore::activeAlerts(ProviderKind kind, Date now) const {
  return MenuBarLabel::activeAlerts(labelInputs(), kind, now);
}

std::vector<ActiveWindowAlert> UsageStore::activeAlerts(Vendor vendor, Date now) const {
  return MenuBarLabel::activeAlerts(labelInputs(), vendor, now);
}

UsageAlertSeverity UsageStore::highestAlertSeverity(Vendor vendor, Date now) const {
  return MenuBarLabel::highestAlertSeverity(labelInputs(), vendor, now);
}

UsageAlertSeverity UsageStore::overallAlertSeverity() const {
  // These two use the store's clock, while the vendor and kind queries take the caller's time.
  return MenuBarLabel::overallAlertSeverity(labelInputs(), services_.clock());
}

UsageAlertSeverity UsageStore::menuBarAlertSeverity() const {
  return MenuBarLabel::menuBarAlertSeverity(labelInputs(), services_.clock());
}

std::optional<double> UsageStore::maxUsed(Vendor vendor) const {
  return MenuBarLabel::maxUsed(labelInputs(), vendor);
}

std::optional<double> UsageStore::overallMax() const {
  return MenuBarLabel::overallMax(labelInputs());
}

std::string UsageStore::menuBarText() const {
  return MenuBarLabel::text(labelInputs(), services_.clock());
}

std::string UsageStore::menuBarIcon() const {
  return MenuBarLabel::icon(labelInputs(), services_.clock());
}

}  // namespace meterly
