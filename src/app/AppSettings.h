#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Lifeline.h"
#include "app/SettingMetaType.h"
#include "core/alerts/UsageAlertConfig.h"
#include "core/alerts/UsageAlertState.h"
#include "core/diagnosis/IPObservation.h"
#include "platform/DefaultsStore.h"
#include "platform/SecretStore.h"

namespace meterly {

// Every user preference: the rows of the settings table, each backed by one key of the defaults
// store and written there on every assignment, and the sources' secrets (the Admin API key),
// which live in the keyring. Lives on the UI thread; background work gets copies of the values it needs.
//
// `changed(key)` follows a real change of a value (the defaults store is written on every
// assignment). A write the store refuses keeps the new value for this run and is logged once;
// the refusal stays published (`saveFailure`) until every refused key has been written, or holds
// in the file what it holds here (a change taken back), whatever other keys were written since. A settings file
// that could not be read is set aside by the store; the name it was kept under is logged once and
// published once (`takeKeptAsideFile`). A keyring that could not be asked for a source's secret is
// logged and published (`secretLookup`) apart from a secret that is simply not stored.
class AppSettings : public QObject {
  Q_OBJECT

 public:
  // Keys of the persisted records (not settings: read and written on demand).
  static constexpr const char* alertStatesKey = "usageAlertStates";
  static constexpr const char* ipHistoryKey = "diagnosticIPHistory_v1";
  static constexpr const char* benchmarkScoresKey = "diagnosticBenchScore_v1";

  struct Options {
    DefaultsStore* defaults = nullptr;  // nullptr: DefaultsStore::standard()
    // Reads the secret of a source, once for each source that has one, on a worker; empty:
    // Sources::lookupSecret.
    std::function<SecretStore::Lookup(ProviderKind)> loadSecret;
    // Runs the read off the UI thread; empty: the app's worker pool.
    std::function<void(std::function<void()>)> runInBackground;
  };

  explicit AppSettings(QObject* parent = nullptr);
  explicit AppSettings(Options options, QObject* parent = nullptr);
  ~AppSettings() override;

  DefaultsStore& defaults() const { return *d_; }

  template <Setting S>
  const SettingType<S>& get() const {
    return values_.*SettingRow<S>::field;
  }
  // Every row at once: what the tray label is worked out from.
  const SettingValues& values() const { return values_; }

  // Stores the value under its key and announces a change. Direct assignments of the two
  // thresholds store them as given; the update operations below keep the lines apart.
  template <Setting S>
  void set(const SettingType<S>& value) {
    SettingType<S> next = sanitized(value);
    write(S, encode(next), encode(SettingValues{}.*SettingRow<S>::field));
    SettingType<S>& member = values_.*SettingRow<S>::field;
    if (member == next) return;
    member = std::move(next);
    emit changed(S);
  }

  // The secrets of the sources that have one (their traits' `secret`). Each is read off the UI
  // thread at start (a locked keyring may ask the user first); until that read is over the
  // secret is not known, which is not the same as absent. A source without a secret is known.
  bool secretKnown(ProviderKind kind) const;
  std::optional<std::string> secret(ProviderKind kind) const;
  // Every secret that is set, by source: what a fetch is given.
  std::map<ProviderKind, std::string> secrets() const;
  // Only the value held here; whoever changes the secret stores the keyring item itself. A value
  // set here wins over a read that is still under way. A change is announced as
  // `changed(Setting::secrets)`, the setting that stands for the keyring-kept secrets.
  void setSecret(ProviderKind kind, const std::optional<std::string>& value);
  // How the read at start went (its value aside): found, absent, or why the keyring could not be
  // asked. Absent until the read is over.
  std::optional<SecretStore::Lookup::Status> secretLookup(ProviderKind kind) const;

  // The settings file: the reason the last write was refused, while a refused change is unsaved.
  std::optional<DefaultsStore::WriteResult> saveFailure() const { return saveFailure_; }
  // The name an unreadable settings file was kept under, once: a second call gives nothing until
  // another file is set aside.
  std::optional<std::string> takeKeptAsideFile();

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
  void changed(meterly::Setting key);
  // `saveFailure` changed, or a file was set aside.
  void fileStateChanged();
  // The read of a source's secret at start is over (`secretLookup`).
  void secretLookupChanged(meterly::ProviderKind kind);

 private:
  template <typename T>
  static T sanitized(T value) {
    return value;
  }
  static double sanitized(double value);  // JSON holds no NaN or infinity: those store 0

  static nlohmann::json encode(bool value) { return value; }
  static nlohmann::json encode(int value) { return value; }
  static nlohmann::json encode(double value) { return value; }
  static nlohmann::json encode(const std::string& value) { return value; }
  static nlohmann::json encode(const StringSet& value);
  template <typename E>
  static nlohmann::json encode(E value) {
    return rawString(value);
  }

  // The secret of a source held here, with how its read at start went.
  struct Secret {
    std::optional<std::string> value;
    bool known = false;
    std::optional<SecretStore::Lookup::Status> lookup;
  };

  void load();
  // Starts the read of every source's secret; each answer arrives on this thread.
  void readSecrets(std::function<SecretStore::Lookup(ProviderKind)> loadSecret,
                   std::function<void(std::function<void()>)> runInBackground);
  void secretRead(ProviderKind kind, const SecretStore::Lookup& read);
  // Writes one key; a refused write is logged, once until that key is written again.
  // `unstored`: what the key reads as while the file does not hold it.
  void write(Setting setting, const nlohmann::json& value, const nlohmann::json& unstored);
  void writeRecord(const char* key, const nlohmann::json& value);
  void reportWrite(const std::string& key, const nlohmann::json& value,
                   const nlohmann::json& unstored, DefaultsStore::WriteResult written);
  // Logs and publishes the files the store set aside since the last look.
  void collectKeptAside();

  Lifeline lifeline_;
  DefaultsStore* d_;
  SettingValues values_;
  std::map<ProviderKind, Secret> secrets_;
  // Keys whose refusal was logged (until one of their writes goes through), and keys whose
  // refused value is not in the file.
  std::set<std::string> failingKeys_;
  std::set<std::string> unsavedKeys_;
  std::optional<DefaultsStore::WriteResult> saveFailure_;
  std::optional<std::string> keptAside_;
};

}  // namespace meterly
