#include "app/AppSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/DefaultsStore.h"
#include "platform/SecretStore.h"

namespace meterly {

namespace {

using Json = nlohmann::json;

int saturatedInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

template <typename E>
E enumOr(const std::optional<std::string>& raw, E fallback) {
  if (!raw) return fallback;
  return fromRawValue<E>(*raw).value_or(fallback);
}

}  // namespace

AppSettings::AppSettings(QObject* parent) : AppSettings(Options{}, parent) {}

AppSettings::AppSettings(Options options, QObject* parent)
    : QObject(parent), d_(options.defaults ? options.defaults : &DefaultsStore::standard()) {
  const DefaultsStore& d = *d_;
  refreshMinutes_ = saturatedInt(d.integer(refreshMinutesKey).value_or(5));
  menuBarStyle_ = enumOr(d.string(menuBarStyleKey), MenuBarStyle::selectedVendor);
  appearance_ = enumOr(d.string(appearanceKey), AppearanceMode::system);
  selectedVendor_ = enumOr(d.string(selectedVendorKey), Vendor::gpt);
  if (auto kinds = d.stringArray(disabledKey)) disabled_ = {kinds->begin(), kinds->end()};
  anthropicBudget_ = d.number(anthropicBudgetKey).value_or(0);
  showRadar_ = d.boolean(showRadarKey).value_or(true);
  customRadarURL_ = d.string(customRadarURLKey).value_or("");
  ignoredUpdateVersion_ = d.string(ignoredUpdateVersionKey).value_or("");
  usageAlertsEnabled_ = d.boolean(usageAlertsEnabledKey).value_or(true);

  UsageAlertConfig lines;
  lines.warningThresholdPercent = saturatedInt(d.integer(warningThresholdKey).value_or(20));
  lines.criticalThresholdPercent = saturatedInt(d.integer(criticalThresholdKey).value_or(10));
  lines = lines.normalized();
  warningThresholdPercent_ = lines.warningThresholdPercent;
  criticalThresholdPercent_ = lines.criticalThresholdPercent;

  notifyOnExhausted_ = d.boolean(notifyOnExhaustedKey).value_or(true);
  notifyOnResetRecovery_ = d.boolean(notifyOnResetRecoveryKey).value_or(true);
  alertSoundEnabled_ = d.boolean(alertSoundEnabledKey).value_or(true);

  anthropicKey_ = options.loadAnthropicKey ? options.loadAnthropicKey()
                                           : SecretStore::get(SecretStore::adminKeyAccount);
}

template <typename T, typename Signal>
void AppSettings::assign(T& member, const T& value, Signal signal) {
  if (member == value) return;
  member = value;
  emit(this->*signal)();
  emit changed();
}

void AppSettings::setRefreshMinutes(int minutes) {
  d_->set(refreshMinutesKey, minutes);
  assign(refreshMinutes_, minutes, &AppSettings::refreshMinutesChanged);
}

void AppSettings::setMenuBarStyle(MenuBarStyle style) {
  d_->set(menuBarStyleKey, rawString(style));
  assign(menuBarStyle_, style, &AppSettings::menuBarStyleChanged);
}

void AppSettings::setAppearance(AppearanceMode mode) {
  d_->set(appearanceKey, rawString(mode));
  assign(appearance_, mode, &AppSettings::appearanceChanged);
}

void AppSettings::setSelectedVendor(Vendor vendor) {
  d_->set(selectedVendorKey, rawString(vendor));
  assign(selectedVendor_, vendor, &AppSettings::selectedVendorChanged);
}

void AppSettings::setDisabled(const std::set<std::string>& kinds) {
  Json list = Json::array();
  for (const auto& kind : kinds) list.push_back(kind);
  d_->set(disabledKey, list);
  assign(disabled_, kinds, &AppSettings::disabledChanged);
}

void AppSettings::setAnthropicBudget(double dollars) {
  // The defaults file holds JSON, which has no NaN or infinity.
  if (!std::isfinite(dollars)) dollars = 0;
  d_->set(anthropicBudgetKey, dollars);
  assign(anthropicBudget_, dollars, &AppSettings::anthropicBudgetChanged);
}

void AppSettings::setShowRadar(bool on) {
  d_->set(showRadarKey, on);
  assign(showRadar_, on, &AppSettings::showRadarChanged);
}

void AppSettings::setCustomRadarURL(const std::string& url) {
  d_->set(customRadarURLKey, url);
  assign(customRadarURL_, url, &AppSettings::customRadarURLChanged);
}

void AppSettings::setIgnoredUpdateVersion(const std::string& version) {
  d_->set(ignoredUpdateVersionKey, version);
  assign(ignoredUpdateVersion_, version, &AppSettings::ignoredUpdateVersionChanged);
}

void AppSettings::setUsageAlertsEnabled(bool on) {
  d_->set(usageAlertsEnabledKey, on);
  assign(usageAlertsEnabled_, on, &AppSettings::usageAlertsEnabledChanged);
}

void AppSettings::setWarningThresholdPercent(int percent) {
  d_->set(warningThresholdKey, percent);
  assign(warningThresholdPercent_, percent, &AppSettings::warningThresholdPercentChanged);
}

void AppSettings::setCriticalThresholdPercent(int percent) {
  d_->set(criticalThresholdKey, percent);
  assign(criticalThresholdPercent_, percent, &AppSettings::criticalThresholdPercentChanged);
}

void AppSettings::setNotifyOnExhausted(bool on) {
  d_->set(notifyOnExhaustedKey, on);
  assign(notifyOnExhausted_, on, &AppSettings::notifyOnExhaustedChanged);
}

void AppSettings::setNotifyOnResetRecovery(bool on) {
  d_->set(notifyOnResetRecoveryKey, on);
  assign(notifyOnResetRecovery_, on, &AppSettings::notifyOnResetRecoveryChanged);
}

void AppSettings::setAlertSoundEnabled(bool on) {
  d_->set(alertSoundEnabledKey, on);
  assign(alertSoundEnabled_, on, &AppSettings::alertSoundEnabledChanged);
}

void AppSettings::setAnthropicKey(const std::optional<std::string>& key) {
  assign(anthropicKey_, key, &AppSettings::anthropicKeyChanged);
}

bool AppSettings::isEnabled(ProviderKind kind) const {
  return !disabled_.contains(rawString(kind));
}

void AppSettings::setEnabled(ProviderKind kind, bool enabled) {
  auto next = disabled_;
  if (enabled) {
    next.erase(rawString(kind));
  } else {
    next.insert(rawString(kind));
  }
  setDisabled(next);
}

std::vector<Vendor> AppSettings::enabledVendors() const {
  std::vector<Vendor> vendors;
  for (Vendor vendor : allCases<Vendor>()) {
    const auto vendorKinds = kinds(vendor);
    if (std::any_of(vendorKinds.begin(), vendorKinds.end(),
                    [this](ProviderKind kind) { return isEnabled(kind); })) {
      vendors.push_back(vendor);
    }
  }
  return vendors;
}

std::optional<Vendor> AppSettings::activeVendor() const {
  const auto vendors = enabledVendors();
  if (vendors.empty()) return std::nullopt;
  if (std::find(vendors.begin(), vendors.end(), selectedVendor_) != vendors.end()) {
    return selectedVendor_;
  }
  return vendors.front();
}

UsageAlertConfig AppSettings::alertConfig() const {
  UsageAlertConfig config;
  config.enabled = usageAlertsEnabled_;
  config.warningThresholdPercent = warningThresholdPercent_;
  config.criticalThresholdPercent = criticalThresholdPercent_;
  config.notifyOnExhausted = notifyOnExhausted_;
  config.notifyOnResetRecovery = notifyOnResetRecovery_;
  config.soundEnabled = alertSoundEnabled_;
  return config.normalized();
}

void AppSettings::updateWarningThreshold(int value) {
  const int warning = std::clamp(value, 5, 50);
  setWarningThresholdPercent(warning);
  if (criticalThresholdPercent_ < warning) return;
  int critical = std::max(warning - 5, 1);
  for (int option : UsageAlertConfig::criticalOptions) {
    if (option < warning) {
      critical = option;
      break;
    }
  }
  setCriticalThresholdPercent(std::min(warning - 1, critical));
}

void AppSettings::updateCriticalThreshold(int value) {
  const int critical = std::clamp(value, 1, 45);
  setCriticalThresholdPercent(critical);
  if (critical < warningThresholdPercent_) return;
  int warning = critical + 5;
  const auto& options = UsageAlertConfig::warningOptions;  // descending; searched from its end
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (*it > critical) {
      warning = *it;
      break;
    }
  }
  setWarningThresholdPercent(std::max(warning, critical + 1));
}

UsageAlertStates AppSettings::loadAlertStates() const {
  const auto stored = d_->value(alertStatesKey);
  if (!stored) return {};
  if (stored->is_string()) {
    return UsageAlertStateCoding::decodeAllText(stored->get_ref<const std::string&>());
  }
  return UsageAlertStateCoding::decodeAll(*stored);
}

void AppSettings::saveAlertStates(const UsageAlertStates& states) {
  d_->set(alertStatesKey, UsageAlertStateCoding::encodeAllText(states));
}

namespace {

IPHistoryRecord loadIPRecord(const DefaultsStore& d) {
  const auto stored = d.value(AppSettings::ipHistoryKey);
  if (!stored) return {};
  if (stored->is_string()) {
    return IPObservationCoding::decodeAllText(stored->get_ref<const std::string&>());
  }
  return IPObservationCoding::decodeAll(*stored);
}

// The readable entries of the stored scores: finite numbers only.
std::map<std::string, double> loadScores(const DefaultsStore& d) {
  std::map<std::string, double> scores;
  const auto stored = d.dictionary(AppSettings::benchmarkScoresKey);
  if (!stored) return scores;
  for (const auto& [vendor, value] : stored->items()) {
    if (!value.is_number()) continue;
    const double score = value.get<double>();
    if (std::isfinite(score)) scores[vendor] = score;
  }
  return scores;
}

}  // namespace

std::vector<IPObservation> AppSettings::loadIPHistory(Vendor vendor) const {
  auto record = loadIPRecord(*d_);
  const auto it = record.find(rawString(vendor));
  return it == record.end() ? std::vector<IPObservation>{} : it->second;
}

void AppSettings::saveIPHistory(const std::vector<IPObservation>& history, Vendor vendor) {
  auto record = loadIPRecord(*d_);
  record[rawString(vendor)] = history;
  d_->set(ipHistoryKey, IPObservationCoding::encodeAllText(record));
}

std::optional<double> AppSettings::loadBenchmarkScore(Vendor vendor) const {
  const auto scores = loadScores(*d_);
  const auto it = scores.find(rawString(vendor));
  if (it == scores.end()) return std::nullopt;
  return it->second;
}

void AppSettings::saveBenchmarkScore(double score, Vendor vendor) {
  if (!std::isfinite(score)) return;  // JSON cannot hold it; the stored value stays
  Json object = Json::object();
  for (const auto& [key, value] : loadScores(*d_)) object[key] = value;
  object[rawString(vendor)] = score;
  d_->set(benchmarkScoresKey, object);
}

}  // namespace meterly
