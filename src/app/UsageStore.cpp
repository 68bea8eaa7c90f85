#include "app/UsageStore.h"

#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <mutex>

#include "app/AlertNotifier.h"
#include "app/AppSettings.h"
#include "app/WorkerPool.h"
#include "core/alerts/UsageAlertEngine.h"
#include "core/analytics/Analytics.h"
#include "core/logs/LocalLogScanner.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/update/UpdateChecker.h"
#include "platform/MemoryAdvice.h"
#include "base/Whitespace.h"
#include "providers/Providers.h"
#include "providers/codex/CodexProvider.h"
#include "providers/radar/RadarProvider.h"

namespace meterly {

namespace {

// A remaining percentage as a whole number, halves away from zero.
std::string wholePercent(double remaining) { return std::to_string(std::lround(remaining)); }

std::string mark(UsageAlertSeverity severity) {
  return severity > UsageAlertSeverity::none ? "!" : "";
}

}  // namespace

UsageStoreServices UsageStoreServices::live() {
  UsageStoreServices services;
  services.fetchSnapshot = [](ProviderKind kind, const ProviderContext& ctx) {
    return Providers::snapshot(kind, ctx);
  };
  services.fetchRadar = [](Vendor vendor, const std::optional<std::string>& customURL) {
    return RadarProvider::fetch(vendor, customURL);
  };
  services.codexUsageEvents = [](int days, Date now) {
    return LocalLogScanner::shared().codexUsageEvents(CodexProvider::codexHome(), days, now);
  };
  services.claudeUsageEvents = [](int days, Date now) {
    return LocalLogScanner::shared().claudeUsageEvents(days, now);
  };
  services.checkForUpdate = [] { return UpdateChecker::check(); };
  services.currentVersion = [] { return UpdateChecker::currentVersion(); };
  services.trackDailyActive = [](Date now) { Analytics::shared().trackDailyActiveIfNeeded(now); };
  services.clock = [] { return Date::now(); };
  services.runInBackground = [](const std::string& /*name*/, std::function<void()> job) {
    WorkerPool::shared().start(std::move(job));
  };
  return services;
}

// The store's address while it exists; workers post results through it under the lock.
struct UsageStore::Liveness {
  std::mutex mutex;
  UsageStore* store = nullptr;
};

// One refresh's fetching: what has come back so far, in the order it came.
struct UsageStore::RefreshRun {
  std::size_t pendingSnapshots = 0;
  std::size_t pendingRadars = 0;
  std::vector<ProviderSnapshot> arrivedSnapshots;
  std::vector<OfficialRadarSnapshot> arrivedRadars;
  bool snapshotsPublished = false;
  bool finished = false;
};

UsageStore::UsageStore(AppSettings* settings, AlertNotifier* notifier, QObject* parent)
    : UsageStore(settings, notifier, UsageStoreServices::live(), parent) {}

UsageStore::UsageStore(AppSettings* settings, AlertNotifier* notifier,
                       UsageStoreServices services, QObject* parent)
    : QObject(parent),
      alive_(std::make_shared<Liveness>()),
      settings_(settings),
      notifier_(notifier != nullptr ? notifier : new AlertNotifier(this)),
      services_(std::move(services)) {
  alive_->store = this;
  alertStates_ = settings_->loadAlertStates();

  QPointer<AppSettings> weakSettings(settings_);
  notifier_->onSelectVendor = [weakSettings](Vendor vendor) {
    if (weakSettings) weakSettings->setSelectedVendor(vendor);
  };

  scheduleTimer();

  if (services_.startOnConstruction) {
    QTimer::singleShot(0, this, &UsageStore::refresh);
    QTimer::singleShot(services_.startupUpdateCheckDelayMs, this,
                       [this] { checkForUpdates(false); });
  }
}

UsageStore::~UsageStore() {
  std::lock_guard lock(alive_->mutex);
  alive_->store = nullptr;
}

template <typename Result>
void UsageStore::inBackground(const std::string& name, std::function<Result()> job,
                              std::function<void(Result)> apply) {
  services_.runInBackground(
      name, [alive = alive_, job = std::move(job), apply = std::move(apply)]() mutable {
        auto result = std::make_shared<Result>(job());
        std::lock_guard lock(alive->mutex);
        if (alive->store == nullptr) return;
        // A posted call to a store deleted before it runs is dropped by Qt.
        QMetaObject::invokeMethod(
            alive->store, [apply = std::move(apply), result] { apply(std::move(*result)); },
            Qt::QueuedConnection);
      });
}

int UsageStore::refreshIntervalMs() const { return timer_ != nullptr ? timer_->interval() : 0; }

void UsageStore::scheduleTimer() {
  if (timer_ == nullptr) {
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &UsageStore::refresh);
  }
  timer_->stop();
  // At least one minute; at most what a timer's millisecond count can hold (about 24 days).
  const int minutes = std::clamp(settings_->refreshMinutes(), 1, INT_MAX / 60000);
  timer_->start(minutes * 60000);
}

void UsageStore::setRefreshing(bool on) {
  if (isRefreshing_ == on) return;
  isRefreshing_ = on;
  emit isRefreshingChanged();
}

void UsageStore::refresh() {
  if (isRefreshing_) return;
  setRefreshing(true);

  const ProviderContext ctx{settings_->anthropicKey(), settings_->anthropicBudget()};
  std::vector<ProviderKind> kindsToFetch;
  for (ProviderKind kind : allCases<ProviderKind>()) {
    if (settings_->isEnabled(kind)) kindsToFetch.push_back(kind);
  }
  const std::vector<Vendor> radarVendors =
      settings_->showRadar() ? settings_->enabledVendors() : std::vector<Vendor>{};
  std::optional<std::string> customURL = trimWhitespace(settings_->customRadarURL());
  if (customURL->empty()) customURL.reset();

  auto run = std::make_shared<RefreshRun>();
  run->pendingSnapshots = kindsToFetch.size();
  run->pendingRadars = radarVendors.size();

  for (ProviderKind kind : kindsToFetch) {
    inBackground<ProviderSnapshot>(
        "snapshot:" + rawString(kind), [fetch = services_.fetchSnapshot, kind, ctx] {
          return Providers::guarded(kind, [&] { return fetch(kind, ctx); });
        },
        [this, run](ProviderSnapshot snapshot) { applySnapshot(run, std::move(snapshot)); });
  }
  for (Vendor vendor : radarVendors) {
    inBackground<OfficialRadarSnapshot>(
        "radar:" + rawString(vendor), [fetch = services_.fetchRadar, vendor, customURL] { return fetch(vendor, customURL); },
        [this, run](OfficialRadarSnapshot radar) { applyRadar(run, std::move(radar)); });
  }
  advance(run);
}

void UsageStore::applySnapshot(const std::shared_ptr<RefreshRun>& run, ProviderSnapshot snapshot) {
  run->arrivedSnapshots.push_back(std::move(snapshot));
  --run->pendingSnapshots;
  advance(run);
}

void UsageStore::applyRadar(const std::shared_ptr<RefreshRun>& run, OfficialRadarSnapshot radar) {
  run->arrivedRadars.push_back(std::move(radar));
  --run->pendingRadars;
  advance(run);
}

// Snapshots are published as soon as the last of them has come, radars once they have all come
// and the snapshots are out.
void UsageStore::advance(const std::shared_ptr<RefreshRun>& run) {
  if (!run->snapshotsPublished && run->pendingSnapshots == 0) {
    run->snapshotsPublished = true;
    bool reports = false;
    for (auto& snapshot : run->arrivedSnapshots) {
      if (snapshot.tokenDetail) {
        tokenDetails_[snapshot.kind] = *snapshot.tokenDetail;
        reports = true;
      }
      snapshots_[snapshot.kind] = std::move(snapshot);
    }
    if (!run->arrivedSnapshots.empty()) {
      emit snapshotsChanged();
      if (reports) emit tokenDetailsChanged();
      emit changed();
    }
    run->arrivedSnapshots.clear();
  }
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

void UsageStore::finishFetching() {
  lastRefresh_ = services_.clock();
  emit lastRefreshChanged();
  evaluateUsageAlerts(services_.clock());

  std::vector<ProviderKind> reload;
  for (const auto& [kind, report] : tokenDetails_) {
    if (kind != ProviderKind::anthropicAPI && settings_->isEnabled(kind)) reload.push_back(kind);
  }
  if (!reload.empty()) {
    QMetaObject::invokeMethod(
        this, [this, reload] { reloadTokenDetails(reload, 0); }, Qt::QueuedConnection);
  }
  const Date now = services_.clock();
  services_.runInBackground("dailyActive",
                            [track = services_.trackDailyActive, now] { track(now); });
  QMetaObject::invokeMethod(
      this, [this] { checkForUpdates(false); }, Qt::QueuedConnection);

  setRefreshing(false);
}

void UsageStore::evaluateUsageAlerts(Date now) {
  const UsageAlertConfig config = settings_->alertConfig();
  std::set<ProviderKind> enabled;
  for (ProviderKind kind : allCases<ProviderKind>()) {
    if (settings_->isEnabled(kind)) enabled.insert(kind);
  }
  auto evaluation = UsageAlertEngine::evaluate(snapshots_, enabled, config, alertStates_, now);
  if (evaluation.nextStates != alertStates_) {
    alertStates_ = std::move(evaluation.nextStates);
    settings_->saveAlertStates(alertStates_);
  }
  if (!evaluation.events.empty()) {
    QPointer<AlertNotifier> notifier(notifier_);
    QMetaObject::invokeMethod(
        notifier_,
        [notifier, events = std::move(evaluation.events), sound = config.soundEnabled] {
          if (notifier) notifier->deliver(events, sound);
        },
        Qt::QueuedConnection);
  }
}

void UsageStore::reloadTokenDetails(std::vector<ProviderKind> kinds, std::size_t index) {
  if (index >= kinds.size()) return;
  const ProviderKind kind = kinds[index];
  loadTokenDetail(kind, true, [this, kinds = std::move(kinds), index]() mutable {
    reloadTokenDetails(std::move(kinds), index + 1);
  });
}

void UsageStore::loadTokenDetail(ProviderKind kind, bool force, std::function<void()> done) {
  if ((!force && tokenDetails_.contains(kind)) || loadingTokenDetails_.contains(kind)) {
    if (done) done();
    return;
  }
  loadingTokenDetails_.insert(kind);
  emit loadingTokenDetailsChanged();
  const Date now = services_.clock();
  const Calendar calendar = services_.calendar;

  std::function<TokenDetailReport()> build;
  switch (kind) {
    case ProviderKind::codex:
      build = [events = services_.codexUsageEvents, now, calendar] {
        auto report = TokenUsageAnalytics::makeDetailReport(
            events(tokenDetailDays, now), Vendor::gpt, ProviderKind::codex, "Codex CLI 日志", now, calendar);
        MemoryAdvice::releaseFreeMemory();  // the event list is gone
        return report;
      };
      break;
    case ProviderKind::claude:
      build = [events = services_.claudeUsageEvents, now, calendar] {
        auto report = TokenUsageAnalytics::makeDetailReport(
            events(tokenDetailDays, now), Vendor::claude, ProviderKind::claude, "Claude Code 日志", now, calendar);
        MemoryAdvice::releaseFreeMemory();  // the event list is gone
        return report;
      };
      break;
    case ProviderKind::anthropicAPI: {
      const auto it = snapshots_.find(ProviderKind::anthropicAPI);
      if (it != snapshots_.end() && it->second.tokenDetail) {
        build = [report = *it->second.tokenDetail] { return report; };
      } else {
        build = [now, calendar] {
          return TokenUsageAnalytics::makeDetailReport(
              {}, Vendor::claude, ProviderKind::anthropicAPI, "Anthropic API 账单", now, calendar,
              {}, {}, "请先在设置中配置 Anthropic Admin API Key 并刷新数据。");
        };
      }
      break;
    }
    case ProviderKind::antigravity:
      build = [now, calendar] {
        return TokenUsageAnalytics::makeDetailReport(
            {}, Vendor::antigravity, ProviderKind::antigravity, "Antigravity 本地接口", now,
            calendar, {}, {},
            "Antigravity 目前仅提供各模型组剩余额度百分比，暂未开放逐轮 Token 与费用日志。");
      };
      break;
  }

  inBackground<TokenDetailReport>("tokenDetail:" + rawString(kind), std::move(build),
                                  [this, kind, done = std::move(done)](TokenDetailReport report) {
                                    tokenDetails_[kind] = std::move(report);
                                    loadingTokenDetails_.erase(kind);
                                    emit tokenDetailsChanged();
                                    emit loadingTokenDetailsChanged();
                                    emit changed();
                                    if (done) done();
                                  });
}

void UsageStore::setUpdateState(UpdateCheckState state) {
  if (updateState_ == state) return;
  updateState_ = std::move(state);
  emit updateStateChanged();
  emit changed();
}

namespace {

struct UpdateOutcome {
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
  lastUpdateCheckAt_ = now;

  inBackground<UpdateOutcome>(
      "updateCheck", [check = services_.checkForUpdate] {
        try {
          return UpdateOutcome{check(), std::nullopt};
        } catch (const std::exception& error) {
          return UpdateOutcome{std::nullopt, std::string(error.what())};
        } catch (...) {
          return UpdateOutcome{std::nullopt, std::string("未知错误")};
        }
      },
      [this, manual, done = std::move(done)](UpdateOutcome outcome) {
        if (outcome.failure) {
          if (manual) setUpdateState(UpdateCheckState::failed(*outcome.failure));
        } else if (outcome.info) {
          setUpdateState(UpdateCheckState::available(*outcome.info));
        } else {
          setUpdateState(manual ? UpdateCheckState::upToDate(services_.currentVersion())
                                : UpdateCheckState::idle());
        }
        if (done) done();
      });
}

std::optional<UpdateInfo> UsageStore::visibleUpdateBanner() const {
  if (updateState_.kind != UpdateCheckState::Kind::available || !updateState_.info) {
    return std::nullopt;
  }
  const UpdateInfo& info = *updateState_.info;
  if (info.force) return info;
  if (info.version == settings_->ignoredUpdateVersion()) return std::nullopt;
  return info;
}

std::vector<ActiveWindowAlert> UsageStore::activeAlerts(ProviderKind kind, Date now) const {
  if (!settings_->isEnabled(kind)) return {};
  const auto it = snapshots_.find(kind);
  if (it == snapshots_.end()) return {};
  return UsageAlertEngine::evaluateActiveAlerts(it->second, settings_->alertConfig(), now);
}

std::vector<ActiveWindowAlert> UsageStore::activeAlerts(Vendor vendor, Date now) const {
  std::vector<ActiveWindowAlert> alerts;
  for (ProviderKind kind : kinds(vendor)) {
    auto more = activeAlerts(kind, now);
    alerts.insert(alerts.end(), more.begin(), more.end());
  }
  std::stable_sort(alerts.begin(), alerts.end(), [](const auto& a, const auto& b) {
    if (a.severity != b.severity) return a.severity > b.severity;
    return a.remainingPercent < b.remainingPercent;
  });
  return alerts;
}

UsageAlertSeverity UsageStore::highestAlertSeverity(Vendor vendor, Date now) const {
  UsageAlertSeverity highest = UsageAlertSeverity::none;
  for (const auto& alert : activeAlerts(vendor, now)) highest = std::max(highest, alert.severity);
  return highest;
}

UsageAlertSeverity UsageStore::overallAlertSeverity() const {
  const Date time = services_.clock();
  UsageAlertSeverity highest = UsageAlertSeverity::none;
  for (Vendor vendor : settings_->enabledVendors()) {
    highest = std::max(highest, highestAlertSeverity(vendor, time));
  }
  return highest;
}

UsageAlertSeverity UsageStore::menuBarAlertSeverity() const {
  if (!settings_->usageAlertsEnabled()) return UsageAlertSeverity::none;
  const auto active = settings_->activeVendor();
  if (settings_->menuBarStyle() == MenuBarStyle::selectedVendor && active) {
    return highestAlertSeverity(*active, services_.clock());
  }
  return overallAlertSeverity();
}

std::optional<double> UsageStore::maxUsed(Vendor vendor) const {
  std::optional<double> highest;
  for (ProviderKind kind : kinds(vendor)) {
    if (!settings_->isEnabled(kind)) continue;
    const auto it = snapshots_.find(kind);
    if (it == snapshots_.end()) continue;
    for (const QuotaWindow& window : it->second.primaryWindows()) {
      // A percentage that is not a number says nothing about the quota.
      if (!std::isfinite(window.usedPercent)) continue;
      if (!highest || window.usedPercent > *highest) highest = window.usedPercent;
    }
  }
  return highest;
}

std::optional<double> UsageStore::overallMax() const {
  std::optional<double> highest;
  for (Vendor vendor : allCases<Vendor>()) {
    const auto used = maxUsed(vendor);
    if (used && (!highest || *used > *highest)) highest = used;
  }
  return highest;
}

std::string UsageStore::menuBarText() const {
  switch (settings_->menuBarStyle()) {
    case MenuBarStyle::iconOnly:
      return {};
    case MenuBarStyle::maxOnly: {
      const auto used = overallMax();
      if (!used) return {};
      const double remaining = std::min(100.0 - *used, 100.0);
      if (remaining <= 0.5) return "已用完";
      return "剩" + wholePercent(remaining) + "%" + mark(overallAlertSeverity());
    }
    case MenuBarStyle::perVendor: {
      const Date time = services_.clock();
      std::string text;
      for (Vendor vendor : allCases<Vendor>()) {
        const auto used = maxUsed(vendor);
        if (!used) continue;
        const double remaining = std::clamp(100.0 - *used, 0.0, 100.0);
        if (!text.empty()) text += " ";
        text += std::string(letter(vendor)) + wholePercent(remaining) +
                mark(highestAlertSeverity(vendor, time));
      }
      return text;
    }
    case MenuBarStyle::selectedVendor: {
      const auto vendor = settings_->activeVendor();
      if (!vendor) return {};
      const std::string name(shortName(*vendor));
      const auto used = maxUsed(*vendor);
      if (!used) return name;
      const double remaining = std::min(100.0 - *used, 100.0);
      if (remaining <= 0.5) return name + " 已用完";
      return name + " 剩" + wholePercent(remaining) + "%" +
             mark(highestAlertSeverity(*vendor, services_.clock()));
    }
  }
  return {};
}

std::string UsageStore::menuBarIcon() const {
  const UsageAlertSeverity severity = menuBarAlertSeverity();
  if (severity >= UsageAlertSeverity::critical) return "exclamationmark.triangle.fill";
  if (severity == UsageAlertSeverity::warning) return "exclamationmark.triangle";
  const auto active = settings_->activeVendor();
  const auto used = settings_->menuBarStyle() == MenuBarStyle::selectedVendor && active
                        ? maxUsed(*active)
                        : overallMax();
  if (!used) return "gauge.with.dots.needle.0percent";
  if (*used < 60) return "gauge.with.dots.needle.33percent";
  if (*used < 85) return "gauge.with.dots.needle.67percent";
  return "gauge.with.dots.needle.100percent";
}

}  // namespace meterly
