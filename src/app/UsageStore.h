#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Lifeline.h"
#include "app/SettingMetaType.h"
#include "core/alerts/ActiveWindowAlert.h"
#include "core/alerts/MenuBarLabel.h"
#include "core/alerts/UsageAlertEvent.h"
#include "core/alerts/UsageAlertSeverity.h"
#include "core/alerts/UsageAlertState.h"
#include "core/diagnosis/DiagnosticReport.h"
#include "core/diagnosis/IPObservation.h"
#include "core/logs/Calendar.h"
#include "core/logs/TokenDetailReport.h"
#include "core/logs/UsageEvent.h"
#include "core/model/Date.h"
#include "core/model/OfficialRadarSnapshot.h"
#include "core/model/ProviderSnapshot.h"
#include "core/probe/LiveProbeResult.h"
#include "core/update/UpdateCheckState.h"
#include "core/update/UpdateInfo.h"
#include "providers/diagnosis/DiagnosisRun.h"

namespace meterly {

class AlertNotifier;
class AppSettings;

// What the store calls outside itself. `live()` gives the real ones; tests give fakes and a fixed
// clock. Every function but `runInBackground` and `clock` runs on a worker and may block.
struct UsageStoreServices {
  std::function<ProviderSnapshot(ProviderKind, const ProviderContext&)> fetchSnapshot;
  // The radar of a vendor with the custom address (absent when none).
  std::function<OfficialRadarSnapshot(Vendor, const std::optional<std::string>&)> fetchRadar;
  // The session-log events of a source with local logs, of the last `days` days.
  std::function<std::vector<UsageEvent>(ProviderKind, int days, Date now)> usageEvents;
  // The update feed's offer, or absent; throws on failure (what() is shown).
  std::function<std::optional<UpdateInfo>()> checkForUpdate;
  std::function<std::string()> currentVersion;
  std::function<void(Date)> trackDailyActive;
  // One diagnosis of a vendor with its snapshot, radar, stored IP history and last benchmark
  // score; blocks for as long as the network checks take.
  std::function<DegradationDiagnostics::DiagnosisRunResult(
      Vendor, const std::optional<ProviderSnapshot>&, const std::optional<OfficialRadarSnapshot>&,
      const std::vector<IPObservation>&, std::optional<double>, Date)>
      runDiagnosis;
  // One live probe of a vendor's command-line tool; blocks while the tool runs (up to its limit).
  std::function<LiveProbeResult(Vendor, Date)> runLiveProbe;
  std::function<Date()> clock;
  // Runs a job off the UI thread (a shared worker pool). The first argument names the job:
  // "snapshot:<kind>", "radar:<vendor>", "tokenDetail:<kind>", "updateCheck", "dailyActive",
  // "diagnosis:<vendor>", "probe:<vendor>".
  std::function<void(const std::string&, std::function<void()>)> runInBackground;
  Calendar calendar = Calendar::current();
  // Construction starts the first refresh at once and an automatic update check after this delay.
  bool startOnConstruction = true;
  int startupUpdateCheckDelayMs = 3000;

  static UsageStoreServices live();
};

// Everything the tray label and the panel show besides the preferences: the latest snapshot per
// kind, the radar per vendor, the token detail reports, the diagnoses and live probes, the
// update-check and refresh states, and the operations the views start. UI thread only: work runs
// on workers and its results are applied here. The maps are only ever added to or overwritten
// entry by entry.
class UsageStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)

 public:
  static constexpr double autoUpdateInterval = 43200;  // seconds between automatic checks
  static constexpr int tokenDetailDays = 32;

  // With no notifier the store makes its own (a child of the store).
  explicit UsageStore(AppSettings* settings, AlertNotifier* notifier = nullptr,
                      QObject* parent = nullptr);
  UsageStore(AppSettings* settings, AlertNotifier* notifier, UsageStoreServices services,
             QObject* parent = nullptr);
  ~UsageStore() override;

  AppSettings* settings() const { return settings_; }
  AlertNotifier* notifier() const { return notifier_; }

  // Published state.
  const std::map<ProviderKind, ProviderSnapshot>& snapshots() const { return snapshots_; }
  const std::map<Vendor, OfficialRadarSnapshot>& radars() const { return radars_; }
  const std::map<ProviderKind, TokenDetailReport>& tokenDetails() const { return tokenDetails_; }
  // The sources whose token detail report each refresh builds again from their local logs (the
  // report was asked for once and is kept).
  std::vector<ProviderKind> logReportsToReload() const;
  const std::set<ProviderKind>& loadingTokenDetails() const { return loadingTokenDetails_; }
  const UpdateCheckState& updateState() const { return updateState_; }
  bool isRefreshing() const { return isRefreshing_; }
  std::optional<Date> lastRefresh() const { return lastRefresh_; }
  // The latest diagnosis and live probe of each vendor (in memory only), and the vendors whose
  // diagnosis or probe is running.
  const std::map<Vendor, DiagnosticReport>& diagnostics() const { return diagnostics_; }
  const std::set<Vendor>& diagnosingVendors() const { return diagnosingVendors_; }
  const std::map<Vendor, LiveProbeResult>& liveProbes() const { return liveProbes_; }
  const std::set<Vendor>& probingVendors() const { return probingVendors_; }

  // Plain state.
  const UsageAlertStates& alertStates() const { return alertStates_; }
  std::optional<Date> lastUpdateCheckAt() const { return lastUpdateCheckAt_; }
  // The refresh timer's interval in milliseconds (0 before it is scheduled).
  int refreshIntervalMs() const;

  // (Re)starts the refresh timer from the settings' refresh minutes (at least 1).
  void scheduleTimer();

  // Fetches every enabled kind and, with the radar on, every enabled vendor's radar; publishes
  // the snapshots once all have come, the radars after that; evaluates the alerts; then reloads
  // the loaded token details, pings daily activity and runs the automatic update check. A call
  // while a refresh runs is dropped. A source with a secret (the Admin API key) is left out
  // while its secret is not known yet; it is fetched on its own once the secret has been read.
  void refresh();

  // Builds the token detail report of a kind (reused unless `force`); a load of a kind that is
  // already loading is dropped. `done` runs on the UI thread when this call is over (at once when
  // nothing was started).
  void loadTokenDetail(ProviderKind kind, bool force, std::function<void()> done = {});

  // A manual check always runs and shows its progress; an automatic one runs at most once per
  // `autoUpdateInterval` and stays silent on failure. `done` runs when it is over.
  void checkForUpdates(bool manual, std::function<void()> done = {});
  // The update the banner offers: an available one, unless its version was dismissed and it is
  // not forced.
  std::optional<UpdateInfo> visibleUpdateBanner() const;

  // Diagnoses a vendor on a worker: fetches its radar first when `forceRefreshRadar` or none is
  // stored (also with the radar switched off), then runs the diagnosis with the vendor's main
  // snapshot, the stored IP history and the last benchmark score. The report replaces the
  // vendor's last one; the next IP history is always stored, a benchmark score only when the run
  // found one. A request for a vendor whose diagnosis runs is dropped.
  void runDiagnostics(Vendor vendor, bool forceRefreshRadar);
  // Runs the vendor's live probe on a worker; its result replaces the last one, which stays
  // readable meanwhile. A request for a vendor whose probe runs is dropped.
  void runLiveProbe(Vendor vendor);
  // The badge level of a vendor: the highest item severity of its report (pass without one),
  // raised by its live probe: slow to at least warning, a wrong answer to danger, no tool or a
  // failed run to at least info.
  DiagnosticSeverity diagnosticSeverity(Vendor vendor) const;

  // Alert queries and the tray label (see MenuBarLabel), from the current snapshots and settings;
  // disabled kinds and kinds without a snapshot have no alerts.
  std::vector<ActiveWindowAlert> activeAlerts(ProviderKind kind, Date now) const;
  std::vector<ActiveWindowAlert> activeAlerts(Vendor vendor, Date now) const;  // sorted
  UsageAlertSeverity highestAlertSeverity(Vendor vendor, Date now) const;
  UsageAlertSeverity overallAlertSeverity() const;
  UsageAlertSeverity menuBarAlertSeverity() const;

  // The highest used percentage of a vendor's enabled kinds (primary windows only), and overall.
  std::optional<double> maxUsed(Vendor vendor) const;
  std::optional<double> overallMax() const;

  // The tray label: a short remaining-quota text and a symbol name.
  std::string menuBarText() const;
  std::string menuBarIcon() const;

  Date now() const { return services_.clock(); }

 signals:
  void snapshotsChanged();
  void radarsChanged();
  void tokenDetailsChanged();
  void loadingTokenDetailsChanged();
  void updateStateChanged();
  void isRefreshingChanged();
  void lastRefreshChanged();
  void diagnosticsChanged();
  void diagnosingVendorsChanged();
  void liveProbesChanged();
  void probingVendorsChanged();
  // Any published change that can alter the tray label (snapshots) or the panel, but the
  // loading, refreshing, diagnosing and probing states.
  void changed();

 private:
  struct RefreshRun;

  void startRefresh(const std::vector<ProviderKind>& kinds, const std::vector<Vendor>& radarVendors);
  void settingChanged(Setting key);
  void setTokenDetail(ProviderKind kind, TokenDetailReport report);
  void applySnapshot(const std::shared_ptr<RefreshRun>& run, ProviderSnapshot snapshot);
  void applyRadar(const std::shared_ptr<RefreshRun>& run, OfficialRadarSnapshot radar);
  // Logs why a radar's optional sources said nothing, once for as long as the reasons stay the
  // same.
  void logRadarFailures(const OfficialRadarSnapshot& radar);
  void advance(const std::shared_ptr<RefreshRun>& run);
  void finishFetching();
  void evaluateUsageAlerts(Date now);
  // Records what the notification server took of one delivery (see evaluateUsageAlerts).
  void alertsDelivered(const std::vector<UsageAlertEvent>& events,
                       const std::vector<bool>& accepted, const UsageAlertStates& proposed);
  void setAlertStates(UsageAlertStates states);
  void reloadTokenDetails(std::vector<ProviderKind> kinds, std::size_t index);
  void setRefreshing(bool on);
  std::set<ProviderKind> enabledKinds() const;
  MenuBarLabel::Inputs labelInputs() const;
  // The custom radar address, trimmed; absent when empty.
  std::optional<std::string> customRadarURL() const;
  void diagnose(Vendor vendor, OfficialRadarSnapshot radar);
  // Keeps a radar fetched for a diagnosis and diagnoses with it.
  void diagnoseWithNewRadar(Vendor vendor, OfficialRadarSnapshot radar);
  void setUpdateState(UpdateCheckState state);
  // Runs `job` on a worker and `apply(result)` back here, unless the store is gone by then. A job
  // that throws is logged once (WorkerPool::runGuarded) and `failed(text)` runs here instead, so
  // the operation ends (its busy state cleared) as its other failures end.
  template <typename Result>
  void inBackground(const std::string& name, std::function<Result()> job,
                    std::function<void(Result)> apply,
                    std::function<void(const std::string&)> failed);

  Lifeline lifeline_;  // lets workers post results only while the store exists
  AppSettings* settings_;
  AlertNotifier* notifier_;
  UsageStoreServices services_;
  QTimer* timer_ = nullptr;

  std::map<ProviderKind, ProviderSnapshot> snapshots_;
  std::map<Vendor, OfficialRadarSnapshot> radars_;
  std::map<Vendor, std::vector<std::string>> loggedRadarFailures_;
  std::map<ProviderKind, TokenDetailReport> tokenDetails_;
  std::set<ProviderKind> loadingTokenDetails_;
  UpdateCheckState updateState_;
  bool isRefreshing_ = false;
  std::optional<Date> lastRefresh_;
  std::map<Vendor, DiagnosticReport> diagnostics_;
  std::set<Vendor> diagnosingVendors_;
  std::map<Vendor, LiveProbeResult> liveProbes_;
  std::set<Vendor> probingVendors_;

  std::optional<Date> lastUpdateCheckAt_;
  UsageAlertStates alertStates_;
  // Windows whose events are with the notification server: their states wait for its answer.
  std::set<std::string> deliveringAlertKeys_;
  // Each report's number of writes, so a load that started before a newer report came is dropped.
  std::map<ProviderKind, std::uint64_t> tokenDetailWrites_;
  // The sources a refresh left out while their secret was unknown.
  std::vector<ProviderKind> awaitingSecret_;
};

}  // namespace meterly
