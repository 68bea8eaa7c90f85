#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/alerts/UsageAlertConfig.h"
#include "core/alerts/UsageAlertState.h"
#include "core/diagnosis/IPObservation.h"
#include "core/model/AppearanceMode.h"
#include "core/model/MenuBarStyle.h"
#include "core/model/ProviderKind.h"

namespace meterly {

class DefaultsStore;

// Every user preference, each backed by one key of the defaults store and written there on every
// assignment (the admin key excepted: it lives in the Secret Service and is read once here).
// Lives on the UI thread; background work gets copies of the values it needs.
//
// Each property has a change signal of its own and `changed()` follows every change of any of
// them. Signals are emitted only when the value really changed; the defaults store is written on
// every assignment.
class AppSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(int refreshMinutes READ refreshMinutes WRITE setRefreshMinutes NOTIFY
                 refreshMinutesChanged)
  Q_PROPERTY(meterly::MenuBarStyle menuBarStyle READ menuBarStyle WRITE setMenuBarStyle NOTIFY
                 menuBarStyleChanged)
  Q_PROPERTY(meterly::AppearanceMode appearance READ appearance WRITE setAppearance NOTIFY
                 appearanceChanged)
  Q_PROPERTY(meterly::Vendor selectedVendor READ selectedVendor WRITE setSelectedVendor NOTIFY
                 selectedVendorChanged)
  Q_PROPERTY(std::set<std::string> disabled READ disabled WRITE setDisabled NOTIFY disabledChanged)
  Q_PROPERTY(double anthropicBudget READ anthropicBudget WRITE setAnthropicBudget NOTIFY
                 anthropicBudgetChanged)
  Q_PROPERTY(bool showRadar READ showRadar WRITE setShowRadar NOTIFY showRadarChanged)
  Q_PROPERTY(std::string customRadarURL READ customRadarURL WRITE setCustomRadarURL NOTIFY
                 customRadarURLChanged)
  Q_PROPERTY(std::string ignoredUpdateVersion READ ignoredUpdateVersion WRITE
                 setIgnoredUpdateVersion NOTIFY ignoredUpdateVersionChanged)
  Q_PROPERTY(bool usageAlertsEnabled READ usageAlertsEnabled WRITE setUsageAlertsEnabled NOTIFY
                 usageAlertsEnabledChanged)
  Q_PROPERTY(int warningThresholdPercent READ warningThresholdPercent WRITE
                 setWarningThresholdPercent NOTIFY warningThresholdPercentChanged)
  Q_PROPERTY(int criticalThresholdPercent READ criticalThresholdPercent WRITE
                 setCriticalThresholdPercent NOTIFY criticalThresholdPercentChanged)
  Q_PROPERTY(bool notifyOnExhausted READ notifyOnExhausted WRITE setNotifyOnExhausted NOTIFY
                 notifyOnExhaustedChanged)
  Q_PROPERTY(bool notifyOnResetRecovery READ notifyOnResetRecovery WRITE setNotifyOnResetRecovery
                 NOTIFY notifyOnResetRecoveryChanged)
  Q_PROPERTY(bool alertSoundEnabled READ alertSoundEnabled WRITE setAlertSoundEnabled NOTIFY
                 alertSoundEnabledChanged)
  Q_PROPERTY(std::optional<std::string> anthropicKey READ anthropicKey WRITE setAnthropicKey NOTIFY
                 anthropicKeyChanged)

 public:
  // Defaults-store keys.
  static constexpr const char* refreshMinutesKey = "refreshMinutes";
  static constexpr const char* menuBarStyleKey = "menuBarStyle";
  static constexpr const char* appearanceKey = "appearanceMode";
  static constexpr const char* selectedVendorKey = "selectedVendor";
  static constexpr const char* disabledKey = "disabledProviders";
  static constexpr const char* anthropicBudgetKey = "anthropicBudget";
  static constexpr const char* showRadarKey = "showRadar";
  static constexpr const char* customRadarURLKey = "customRadarURL";
  static constexpr const char* ignoredUpdateVersionKey = "ignoredUpdateVersion";
  static constexpr const char* usageAlertsEnabledKey = "usageAlertsEnabled";
  static constexpr const char* warningThresholdKey = "warningThresholdPercent";
  static constexpr const char* criticalThresholdKey = "criticalThresholdPercent";
  static constexpr const char* notifyOnExhaustedKey = "notifyOnExhausted";
  static constexpr const char* notifyOnResetRecoveryKey = "notifyOnResetRecovery";
  static constexpr const char* alertSoundEnabledKey = "alertSoundEnabled";
  static constexpr const char* alertStatesKey = "usageAlertStates";
  static constexpr const char* ipHistoryKey = "diagnosticIPHistory_v1";
  static constexpr const char* benchmarkScoresKey = "diagnosticBenchScore_v1";

  struct Options {
    DefaultsStore* defaults = nullptr;  // nullptr: DefaultsStore::standard()
    // Reads the admin key once at construction; empty: SecretStore::get("anthropic_admin_key").
    std::function<std::optional<std::string>()> loadAnthropicKey;
  };

  explicit AppSettings(QObject* parent = nullptr);
  explicit AppSettings(Options options, QObject* parent = nullptr);

  DefaultsStore& defaults() const { return *d_; }

  int refreshMinutes() const { return refreshMinutes_; }
  MenuBarStyle menuBarStyle() const { return menuBarStyle_; }
  AppearanceMode appearance() const { return appearance_; }
  Vendor selectedVendor() const { return selectedVendor_; }
  const std::set<std::string>& disabled() const { return disabled_; }  // raw kind names
  double anthropicBudget() const { return anthropicBudget_; }
  bool showRadar() const { return showRadar_; }
  const std::string& customRadarURL() const { return customRadarURL_; }
  const std::string& ignoredUpdateVersion() const { return ignoredUpdateVersion_; }
  bool usageAlertsEnabled() const { return usageAlertsEnabled_; }
  int warningThresholdPercent() const { return warningThresholdPercent_; }
  int criticalThresholdPercent() const { return criticalThresholdPercent_; }
  bool notifyOnExhausted() const { return notifyOnExhausted_; }
  bool notifyOnResetRecovery() const { return notifyOnResetRecovery_; }
  bool alertSoundEnabled() const { return alertSoundEnabled_; }
  const std::optional<std::string>& anthropicKey() const { return anthropicKey_; }

  void setRefreshMinutes(int minutes);
  void setMenuBarStyle(MenuBarStyle style);
  void setAppearance(AppearanceMode mode);
  void setSelectedVendor(Vendor vendor);
  void setDisabled(const std::set<std::string>& kinds);
  void setAnthropicBudget(double dollars);
  void setShowRadar(bool on);
  void setCustomRadarURL(const std::string& url);
  void setIgnoredUpdateVersion(const std::string& version);
  void setUsageAlertsEnabled(bool on);
  // Direct assignments store the value as given; the update operations below keep the lines
  // apart.
  void setWarningThresholdPercent(int percent);
  void setCriticalThresholdPercent(int percent);
  void setNotifyOnExhausted(bool on);
  void setNotifyOnResetRecovery(bool on);
  void setAlertSoundEnabled(bool on);
  // Only the value held here; the settings page stores the Secret Service item itself.
  void setAnthropicKey(const std::optional<std::string>& key);

  bool isEnabled(ProviderKind kind) const;
  void setEnabled(ProviderKind kind, bool enabled);
  // Vendors in tab order with at least one enabled kind.
  std::vector<Vendor> enabledVendors() const;
  // The selected vendor when enabled, else the first enabled one, else none.
  std::optional<Vendor> activeVendor() const;
  // The alert settings, normalized.
  UsageAlertConfig alertConfig() const;

  // Set one line and move the other so that critical stays below warning.
  void updateWarningThreshold(int value);
  void updateCriticalThreshold(int value);

  // Persisted records. Each reads entry by entry: an entry that cannot be read is left out and
  // the others are kept; a save keeps the other vendors' readable entries.
  UsageAlertStates loadAlertStates() const;
  void saveAlertStates(const UsageAlertStates& states);
  std::vector<IPObservation> loadIPHistory(Vendor vendor) const;
  void saveIPHistory(const std::vector<IPObservation>& history, Vendor vendor);
  std::optional<double> loadBenchmarkScore(Vendor vendor) const;
  void saveBenchmarkScore(double score, Vendor vendor);

 signals:
  void refreshMinutesChanged();
  void menuBarStyleChanged();
  void appearanceChanged();
  void selectedVendorChanged();
  void disabledChanged();
  void anthropicBudgetChanged();
  void showRadarChanged();
  void customRadarURLChanged();
  void ignoredUpdateVersionChanged();
  void usageAlertsEnabledChanged();
  void warningThresholdPercentChanged();
  void criticalThresholdPercentChanged();
  void notifyOnExhaustedChanged();
  void notifyOnResetRecoveryChanged();
  void alertSoundEnabledChanged();
  void anthropicKeyChanged();
  void changed();  // after any of the above

 private:
  template <typename T, typename Signal>
  void assign(T& member, const T& value, Signal signal);

  DefaultsStore* d_;
  int refreshMinutes_ = 5;
  MenuBarStyle menuBarStyle_ = MenuBarStyle::selectedVendor;
  AppearanceMode appearance_ = AppearanceMode::system;
  Vendor selectedVendor_ = Vendor::gpt;
  std::set<std::string> disabled_;
  double anthropicBudget_ = 0;
  bool showRadar_ = true;
  std::string customRadarURL_;
  std::string ignoredUpdateVersion_;
  bool usageAlertsEnabled_ = true;
  int warningThresholdPercent_ = 20;
  int criticalThresholdPercent_ = 10;
  bool notifyOnExhausted_ = true;
  bool notifyOnResetRecovery_ = true;
  bool alertSoundEnabled_ = true;
  std::optional<std::string> anthropicKey_;
};

}  // namespace meterly
