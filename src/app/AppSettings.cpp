/*
 * Loads every setting row from the defaults store at construction, reports any unreadable file the
 * store set aside, then starts a background keyring read for each source with a secret and takes
 * each answer back on the UI thread through the lifeline. Each assignment goes through write or
 * writeRecord into reportWrite, which keeps two key sets. failingKeys_ logs a refusal once until
 * that key writes again. unsavedKeys_ keeps saveFailure_ published until every refused change is
 * written or matches the file. The IP history and benchmark records are read from the file on each
 * load, and their saves merge into what was read.
 */
#include "app/AppSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/Log.h"
#include "app/WorkerPool.h"

#include <QThreadPool>

#include "core/model/StoredSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/SecretStore.h"
#include "providers/Sources.h"

namespace meterly {

namespace {

using Json = nlohmann::json;

// A write failure for the log: the reason and, when there is one, the system's error text.
std::string writeFailureText(const DefaultsStore::WriteResult& result) {
  // Only none returns at once; every other reason gets a colon and strerror's text appended when
  // the code is non-zero, while a zero code leaves the reason alone.
  std::string text;
  switch (result.failure) {
    case DefaultsStore::Failure::none: return "written";
    case DefaultsStore::Failure::tooLarge: text = "the file would grow past its size limit"; break;
    case DefaultsStore::Failure::permission: text = "no permission to write"; break;
    case DefaultsStore::Failure::readOnly: text = "the file system is read-only"; break;
    case DefaultsStore::Failure::noSpace: text = "no space left"; break;
    case DefaultsStore::Failure::busy: text = "another process holds the lock"; break;
    case DefaultsStore::Failure::notStorable: text = "the value cannot be stored as JSON"; break;
    case DefaultsStore::Failure::notRegular: text = "the file is not a regular file"; break;
    case DefaultsStore::Failure::other: text = "write failed"; break;
  }
  if (result.code != 0) text += std::string(": ") + std::strerror(result.code);
  return text;
}

const char* keyringFailureName(SecretStore::Lookup::Status status) {
  switch (status) {
    case SecretStore::Lookup::Status::found: return "found";
    case SecretStore::Lookup::Status::absent: return "absent";
    case SecretStore::Lookup::Status::noService: return "no Secret Service";
    case SecretStore::Lookup::Status::locked: return "locked";
    case SecretStore::Lookup::Status::failed: return "error";
  }
  // Reached only for a status outside the listed enumerators.
  return "error";
}

}  // namespace

AppSettings::AppSettings(QObject* parent) : AppSettings(Options{}, parent) {}

AppSettings::AppSettings(Options options, QObject* parent)
    : QObject(parent),
      lifeline_(this),
      d_(options.defaults ? options.defaults : &DefaultsStore::standard()) {
  // collectKeptAside runs after load so that a file the store set aside during those reads is
  // logged and published in this constructor.
  load();
  collectKeptAside();

  readSecrets(std::move(options.loadSecret), std::move(options.runInBackground));
}

void AppSettings::readSecrets(std::function<SecretStore::Lookup(ProviderKind)> loadSecret,
                              std::function<void(std::function<void()>)> runInBackground) {
  if (!loadSecret) loadSecret = [](ProviderKind kind) { return Sources::lookupSecret(kind); };
  if (!runInBackground) {
    runInBackground = [](std::function<void()> job) {
      WorkerPool::start(WorkerPool::shared(), "keyring:read", std::move(job));
    };
  }
  for (const SourceTraits& source : allSourceTraits()) {
    if (!source.hasSecret()) continue;
    const ProviderKind kind = source.kind;
    // The empty entry has known false, so secretKnown reports false for this kind until secretRead
    // or setSecret marks it; a kind with no entry counts as known.
    secrets_[kind];  // not known until the read is over
    // The job touches no member itself: self is used only in the callback posted through the
    // lifeline handle, which the destructor cuts.
    runInBackground([loadSecret, kind, home = lifeline_.handle(), self = this] {
      SecretStore::Lookup read;
      // A read that throws counts as a failed keyring, so the sources waiting for it go on.
      if (const auto failure =
              WorkerPool::runGuarded("keyring:read", [&] { read = loadSecret(kind); })) {
        read = SecretStore::Lookup::failure(SecretStore::Lookup::Status::failed, *failure);
      }
      // The result is moved into the posted callback, so secretRead runs where the handle posts,
      // not on the worker.
      home.post([self, kind, read = std::move(read)] { self->secretRead(kind, read); });
    });
  }
}

void AppSettings::secretRead(ProviderKind kind, const SecretStore::Lookup& read) {
  Secret& secret = secrets_[kind];
  // The lookup status is recorded even when a value set meanwhile keeps the read's value out.
  secret.lookup = read.status;
  if (read.unavailable()) {
    // Only the keyring's own words: the secret is never part of them.
    qCWarning(lcKeyring, "could not read the %s from the keyring (%s): %s",
              std::string(sourceTraits(kind).secret.title).c_str(), keyringFailureName(read.status),
              read.reason.c_str());
  }
  // A secret set meanwhile is newer.
  if (!secret.known) setSecret(kind, read.value);
  // Emitted whether or not the value was taken, since the lookup status changed either way.
  emit secretLookupChanged(kind);
}

// Cuts the lifeline the pending keyring reads post through.
AppSettings::~AppSettings() { lifeline_.cut(); }

void AppSettings::load() {
  const DefaultsStore& d = *d_;
  forEachSetting([&](auto row) {
    // Only rows the store yields overwrite values_; a missing or unreadable row keeps the
    // SettingValues default.
    if (auto stored = readStored<decltype(row)::setting>(d)) values_.*row.field = std::move(*stored);
  });
  // The two lines are kept apart from the start; what is stored is not rewritten.
  UsageAlertConfig lines;
  lines.warningThresholdPercent = values_.warningThresholdPercent;
  lines.criticalThresholdPercent = values_.criticalThresholdPercent;
  lines = lines.normalized();
  values_.warningThresholdPercent = lines.warningThresholdPercent;
  values_.criticalThresholdPercent = lines.criticalThresholdPercent;
}

// For example, NaN or infinity becomes 0, which is then both stored and held.
double AppSettings::sanitized(double value) { return std::isfinite(value) ? value : 0; }

nlohmann::json AppSettings::encode(const StringSet& value) {
  Json list = Json::array();
  for (const std::string& item : value) list.push_back(item);
  return list;
}

void AppSettings::write(Setting setting, const nlohmann::json& value, const nlohmann::json& unstored) {
  const std::string key(storedKey(setting));
  reportWrite(key, value, unstored, d_->set(key, value));
}

void AppSettings::writeRecord(const char* key, const nlohmann::json& value) {
  reportWrite(key, value, nullptr, d_->set(key, value));
}

void AppSettings::reportWrite(const std::string& key, const nlohmann::json& value,
                              const nlohmann::json& unstored, DefaultsStore::WriteResult written) {
  collectKeptAside();
  // A write that goes through ends the once-only logging for that key, so its next refusal is
  // logged again.
  if (written) failingKeys_.erase(key);
  // A refused write of what the file gives already (a change taken back) loses nothing.
  if (written || d_->value(key).value_or(unstored) == value) {
    unsavedKeys_.erase(key);
    // The notice stays while any change that was refused is still not in the file.
    if (saveFailure_ && unsavedKeys_.empty()) {
      saveFailure_.reset();
      emit fileStateChanged();
    }
    return;
  }
  unsavedKeys_.insert(key);
  // The notice is re-emitted only when the reason changes: two noSpace refusals in a row emit
  // once, and a permission refusal after them emits again.
  const bool changedReason = !saveFailure_ || saveFailure_->failure != written.failure;
  saveFailure_ = written;
  if (changedReason) emit fileStateChanged();
  // insert returns false when this key's refusal was already logged, so repeats stay silent.
  if (!failingKeys_.insert(key).second) return;
  qCWarning(lcSettings, "could not save \"%s\" to %s (%s); the change holds until Meterly quits",
            key.c_str(), d_->path().c_str(), writeFailureText(written).c_str());
}

void AppSettings::collectKeptAside() {
  const std::vector<std::string> kept = d_->takeKeptAside();
  if (kept.empty()) return;
  for (const std::string& file : kept) {
    qCWarning(lcSettings, "the settings file %s could not be read; it was kept as %s and every "
                          "setting in it is back to its default",
              d_->path().c_str(), file.c_str());
  }
  // Every kept file is logged, but only the last name is published.
  keptAside_ = kept.back();
  emit fileStateChanged();
}

// exchange empties keptAside_, so a second call returns nothing until collectKeptAside finds
// another.
std::optional<std::string> AppSettings::takeKeptAsideFile() { return std::exchange(keptAside_, {}); }

bool AppSettings::secretKnown(ProviderKind kind) const {
  const auto found = secrets_.find(kind);
  return found == secrets_.end() || found->second.known;  // a source without one waits for nothing
}

std::optional<std::string> AppSettings::secret(ProviderKind kind) const {
  const auto found = secrets_.find(kind);
  if (found == secrets_.end()) return std::nullopt;
  return found->second.value;
}

std::map<ProviderKind, std::string> AppSettings::secrets() const {
  std::map<ProviderKind, std::string> set;
  for (const auto& [kind, secret] : secrets_) {
    if (secret.value) set.emplace(kind, *secret.value);
  }
  return set;
}

void AppSettings::setSecret(ProviderKind kind, const std::optional<std::string>& value) {
  Secret& secret = secrets_[kind];
  const bool wasKnown = secret.known;
  secret.known = true;
  // A first value always counts as a change: a read that finds nothing (nullopt) for a
  // not-yet-known secret still emits changed.
  if (wasKnown && secret.value == value) return;
  secret.value = value;
  emit changed(Setting::secrets);
}

std::optional<SecretStore::Lookup::Status> AppSettings::secretLookup(ProviderKind kind) const {
  const auto found = secrets_.find(kind);
  if (found == secrets_.end()) return std::nullopt;
  return found->second.lookup;
}

bool AppSettings::isEnabled(ProviderKind kind) const { return meterly::isEnabled(values_, kind); }

void AppSettings::setEnabled(ProviderKind kind, bool enabled) {
  StringSet next = values_.disabled;
  if (enabled) {
    next.erase(rawString(kind));
  } else {
    next.insert(rawString(kind));
  }
  set<Setting::disabled>(next);
}

std::vector<Vendor> AppSettings::enabledVendors() const { return meterly::enabledVendors(values_); }

std::optional<Vendor> AppSettings::activeVendor() const { return meterly::activeVendor(values_); }

UsageAlertConfig AppSettings::alertConfig() const { return UsageAlertConfig::fromSettings(values_); }

void AppSettings::updateWarningThreshold(int value) {
  // Warning is clamped to 5..50. If critical is already below it nothing else moves; otherwise
  // critical takes the first criticalOptions entry below warning, or max(warning - 5, 1) when none
  // is, e.g. warning 5 with no option under it gives critical 1.
  const int warning = std::clamp(value, 5, 50);
  set<Setting::warningThresholdPercent>(warning);
  if (values_.criticalThresholdPercent < warning) return;
  int critical = std::max(warning - 5, 1);
  for (int option : UsageAlertConfig::criticalOptions) {
    if (option < warning) {
      critical = option;
      break;
    }
  }
  set<Setting::criticalThresholdPercent>(std::min(warning - 1, critical));
}

void AppSettings::updateCriticalThreshold(int value) {
  // Critical is clamped to 1..45. Walking the descending warningOptions from its end finds the
  // smallest option above critical; with none, warning becomes critical + 5, e.g. 45 gives 50. The
  // final max keeps warning above critical either way.
  const int critical = std::clamp(value, 1, 45);
  set<Setting::criticalThresholdPercent>(critical);
  if (critical < values_.warningThresholdPercent) return;
  int warning = critical + 5;
  const auto& options = UsageAlertConfig::warningOptions;  // descending; searched from its end
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (*it > critical) {
      warning = *it;
      break;
    }
  }
  set<Setting::warningThresholdPercent>(std::max(warning, critical + 1));
}

UsageAlertStates AppSettings::loadAlertStates() const {
  const auto stored = d_->value(alertStatesKey);
  if (!stored) return {};
  // Both forms are read, a JSON string of encoded text or a structured value, while
  // saveAlertStates always writes the text form.
  if (stored->is_string()) {
    return UsageAlertStateCoding::decodeAllText(stored->get_ref<const std::string&>());
  }
  return UsageAlertStateCoding::decodeAll(*stored);
}

void AppSettings::saveAlertStates(const UsageAlertStates& states) {
  // Goes through writeRecord, so a refusal is tracked and logged like a setting's but has no
  // default to compare against.
  writeRecord(alertStatesKey, UsageAlertStateCoding::encodeAllText(states));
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

// Names of the stored scores are vendor raw values; a longer one is not ours and is not kept.
constexpr std::size_t kMaxScoreNameBytes = 64;

// The readable entries of the stored scores: finite numbers under short names only.
std::map<std::string, double> loadScores(const DefaultsStore& d) {
  std::map<std::string, double> scores;
  const auto stored = d.dictionary(AppSettings::benchmarkScoresKey);
  if (!stored) return scores;
  for (const auto& [vendor, value] : stored->items()) {
    // Entries with over-long names or non-numeric values are skipped rather than failing the whole
    // record.
    if (vendor.size() > kMaxScoreNameBytes || !value.is_number()) continue;
    const double score = value.get<double>();
    if (std::isfinite(score)) scores[vendor] = score;
  }
  return scores;
}

}  // namespace

std::vector<IPObservation> AppSettings::loadIPHistory(Vendor vendor) const {
  auto record = loadIPRecord(*d_);
  const auto it = record.find(rawString(vendor));
  // A vendor with no entry, or a record that could not be read, yields an empty history.
  return it == record.end() ? std::vector<IPObservation>{} : it->second;
}

void AppSettings::saveIPHistory(const std::vector<IPObservation>& history, Vendor vendor) {
  // Read-modify-write: the other vendors' entries read from the file are written back with this
  // one replaced.
  auto record = loadIPRecord(*d_);
  record[rawString(vendor)] = history;
  writeRecord(ipHistoryKey, IPObservationCoding::encodeAllText(record));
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
  // The object is rebuilt from the readable scores only, so an unreadable entry is dropped by any
  // save.
  for (const auto& [key, value] : loadScores(*d_)) object[key] = value;
  object[rawString(vendor)] = score;
  writeRecord(benchmarkScoresKey, object);
}

}  // namespace meterly
