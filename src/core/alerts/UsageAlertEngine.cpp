#include "core/alerts/UsageAlertEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/ShownTextForms.h"
#include "core/model/DistinctNames.h"
#include "core/util/Fmt.h"
#include "core/util/LooseJson.h"
#include "core/util/Plausible.h"

namespace meterly::UsageAlertEngine {

namespace {

constexpr double cycleChangeSeconds = 900;

struct Reading {
  ShownText title;
  std::string key;  // the state key, one of its own per window of the snapshot
  double remaining = 0;
  std::optional<Date> resetsAt;
  bool hitLimit = false;
};

// Gives every reading its state key. Windows that share a title, or whose titles the key's
// length bound cuts to the same text, have one key each: the first the plain key, so that its
// stored memory is kept, the next ones a numbered one (numberedStateKey), in the snapshot's order.
void assignKeys(std::vector<Reading>& readings, ProviderKind kind) {
  std::vector<std::string> keys;
  keys.reserve(readings.size());
  for (const Reading& reading : readings) {
    keys.push_back(UsageAlertStateCoding::stateKey(rawString(kind), reading.title));
  }
  makeDistinct(keys, [](const std::string& key, std::size_t n) {
    return UsageAlertStateCoding::numberedStateKey(key, n);
  });
  for (std::size_t i = 0; i < readings.size(); ++i) readings[i].key = std::move(keys[i]);
}

// The readings of a snapshot's primary windows, or the one "current quota" reading of a snapshot
// that reports its limit as reached without any window. Non-finite percentages are skipped.
std::vector<Reading> readings(const ProviderSnapshot& snapshot, Date now) {
  std::vector<Reading> result;
  const auto windows = snapshot.primaryWindows();
  if (windows.empty()) {
    if (snapshot.limitReached) {
      result.push_back(
          {ShownText::literal("当前额度"), {}, 0, snapshot.soonestResetAt(now), true});
    }
    assignKeys(result, snapshot.kind);
    return result;
  }
  const auto tightest = snapshot.tightestWindow();
  for (const auto& window : windows) {
    if (!std::isfinite(window.usedPercent)) continue;
    Reading reading;
    reading.title = window.title;
    reading.remaining = std::clamp(100.0 - window.usedPercent, 0.0, 100.0);
    reading.resetsAt = window.resetsAt;
    reading.hitLimit = snapshot.limitReached && tightest.has_value() && tightest->id == window.id;
    result.push_back(std::move(reading));
  }
  assignKeys(result, snapshot.kind);
  return result;
}

bool usable(const ProviderSnapshot& snapshot, Date now) {
  return snapshot.state == SnapshotState::ok && !snapshot.isMembershipExpired(now);
}

std::string percentText(double value) {
  return std::to_string(static_cast<long long>(std::round(std::clamp(value, 0.0, 100.0))));
}

UsageAlertEvent buildAlertEvent(ProviderKind provider, const Reading& reading,
                                UsageAlertEventKind kind, const UsageAlertConfig& normalized,
                                Date now) {
  const double remainingPercent = reading.remaining;
  const std::optional<Date>& resetsAt = reading.resetsAt;
  UsageAlertEvent event;
  event.id = reading.key + "::" + rawString(kind) + "::" +
             std::to_string(saturatingInt64(std::trunc(now.seconds)));
  event.stateKey = reading.key;
  event.vendor = vendor(provider);
  event.provider = provider;
  event.windowTitle = reading.title;
  event.kind = kind;
  event.remainingPercent = remainingPercent;
  event.resetsAt = resetsAt;
  const std::string windowTitle = inSentence(reading.title);

  const std::string label(shortName(event.vendor));
  const std::string p = percentText(remainingPercent);
  // A reset time no one could mean is left out of the text, as a missing one is.
  const std::optional<Date> shownReset = Plausible::date(resetsAt, now);
  const std::string resetSuffix = shownReset ? "，将于 " + Fmt::resetText(*shownReset, now) : "";
  const std::string warning = std::to_string(normalized.warningThresholdPercent);
  const std::string critical = std::to_string(normalized.criticalThresholdPercent);
  switch (kind) {
    case UsageAlertEventKind::warning:
      event.title = label + " 用量预警（剩 " + p + "%）";
      event.body = windowTitle + " 仅剩 " + p + "%（低于预警线 " + warning + "%）" + resetSuffix;
      event.thresholdPercent = normalized.warningThresholdPercent;
      break;
    case UsageAlertEventKind::critical:
      event.title = label + " 额度告急（剩 " + p + "%）";
      event.body = windowTitle + " 仅剩 " + p + "%（低于紧急线 " + critical + "%）" + resetSuffix;
      event.thresholdPercent = normalized.criticalThresholdPercent;
      break;
    case UsageAlertEventKind::exhausted:
      event.title = label + " 额度已用完";
      event.body = windowTitle + " 已耗尽" + resetSuffix;
      event.thresholdPercent = 0;
      break;
    case UsageAlertEventKind::recovered:
      event.title = label + " 额度已恢复";
      event.body = windowTitle + " 已重置，当前剩余 " + percentText(remainingPercent) + "%";
      break;
  }
  return event;
}

UsageAlertEventKind eventKind(UsageAlertSeverity severity) {
  switch (severity) {
    case UsageAlertSeverity::critical: return UsageAlertEventKind::critical;
    case UsageAlertSeverity::exhausted: return UsageAlertEventKind::exhausted;
    default: return UsageAlertEventKind::warning;
  }
}

int thresholdFor(UsageAlertSeverity severity, const UsageAlertConfig& normalized) {
  switch (severity) {
    case UsageAlertSeverity::warning: return normalized.warningThresholdPercent;
    case UsageAlertSeverity::critical: return normalized.criticalThresholdPercent;
    default: return 0;
  }
}

// Keeps every state of a window evaluated in this run (`present`), whatever their number, so that
// no window present is ever "new" again at the next run; the other states fill the remaining
// places of the `maxStoredStates`, most recently updated first (equal times decided by key).
void cap(UsageAlertStates& states, const std::set<std::string>& present) {
  if (states.size() <= maxStoredStates) return;
  UsageAlertStates kept;
  std::vector<std::pair<std::string, UsageAlertState>> others;
  for (auto& [key, state] : states) {
    if (present.contains(key)) {
      kept.emplace(key, state);
    } else {
      others.emplace_back(key, state);
    }
  }
  std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
    return a.second.updatedAt > b.second.updatedAt;  // the map order already sorts keys
  });
  const std::size_t room = maxStoredStates - std::min(maxStoredStates, kept.size());
  others.resize(std::min(room, others.size()));
  kept.insert(others.begin(), others.end());
  states = std::move(kept);
}

}  // namespace

UsageAlertSeverity severity(double remainingPercent, bool limitReached,
                            const UsageAlertConfig& config) {
  const auto normalized = config.normalized();
  if (!normalized.enabled) return UsageAlertSeverity::none;
  const double r = remainingPercent;
  if (r <= 0) return UsageAlertSeverity::exhausted;
  if (r > 100) return limitReached ? UsageAlertSeverity::exhausted : UsageAlertSeverity::none;
  if (limitReached || isUsedUp(r)) return UsageAlertSeverity::exhausted;
  if (r <= normalized.criticalThresholdPercent) return UsageAlertSeverity::critical;
  if (r <= normalized.warningThresholdPercent) return UsageAlertSeverity::warning;
  return UsageAlertSeverity::none;
}

Evaluation evaluate(const std::map<ProviderKind, ProviderSnapshot>& snapshots,
                    const std::set<ProviderKind>& enabledProviders, const UsageAlertConfig& config,
                    const UsageAlertStates& states, Date now) {
  const auto normalized = config.normalized();
  Evaluation result;
  result.nextStates = states;
  if (!normalized.enabled) return result;

  const double nowSeconds = now.seconds;
  const double w = normalized.warningThresholdPercent;
  std::set<std::string> present;
  for (ProviderKind kind : allCases<ProviderKind>()) {
    if (!enabledProviders.contains(kind)) continue;
    const auto found = snapshots.find(kind);
    if (found == snapshots.end()) continue;
    const ProviderSnapshot& snapshot = found->second;
    if (!usable(snapshot, now)) continue;

    for (const Reading& reading : readings(snapshot, now)) {
      const std::string& key = reading.key;
      const std::optional<double> resetEpoch =
          reading.resetsAt ? std::optional<double>(reading.resetsAt->seconds) : std::nullopt;

      const auto stored = result.nextStates.find(key);
      const bool isNew = stored == result.nextStates.end();
      UsageAlertState working = isNew ? UsageAlertState{} : stored->second;

      const bool cycleChanged = resetEpoch && working.cycleResetAt &&
                                *resetEpoch - *working.cycleResetAt > cycleChangeSeconds;
      if (!isNew && working.lastNotifiedSeverity != UsageAlertSeverity::none) {
        const bool recovered = reading.remaining >= std::min(w + 5, 95.0) ||
                               (cycleChanged && reading.remaining > w);
        if (recovered && normalized.notifyOnResetRecovery && working.wasAlertedInCycle) {
          result.events.push_back(
              buildAlertEvent(kind, reading, UsageAlertEventKind::recovered, normalized, now));
        }
        if (recovered || cycleChanged) {
          working.lastNotifiedSeverity = UsageAlertSeverity::none;
          working.wasAlertedInCycle = false;
          working.cycleResetAt = resetEpoch;
        }
      }

      auto level = severity(reading.remaining, reading.hitLimit, normalized);
      if (level == UsageAlertSeverity::exhausted && !normalized.notifyOnExhausted) {
        level = UsageAlertSeverity::critical;
      }

      UsageAlertState next;
      next.cycleResetAt = resetEpoch ? resetEpoch : working.cycleResetAt;
      next.lastRemainingPercent = reading.remaining;
      next.updatedAt = nowSeconds;
      if (level > working.lastNotifiedSeverity) {
        result.events.push_back(
            buildAlertEvent(kind, reading, eventKind(level), normalized, now));
        next.lastNotifiedSeverity = level;
        next.wasAlertedInCycle = true;
      } else {
        next.lastNotifiedSeverity = working.lastNotifiedSeverity;
        next.wasAlertedInCycle = working.wasAlertedInCycle;
      }
      result.nextStates[key] = next;
      present.insert(key);
    }
  }

  cap(result.nextStates, present);
  return result;
}

std::vector<ActiveWindowAlert> evaluateActiveAlerts(const ProviderSnapshot& snapshot,
                                                    const UsageAlertConfig& config, Date now) {
  const auto normalized = config.normalized();
  std::vector<ActiveWindowAlert> alerts;
  if (!normalized.enabled || !usable(snapshot, now)) return alerts;

  for (const Reading& reading : readings(snapshot, now)) {
    const auto level = severity(reading.remaining, reading.hitLimit, normalized);
    if (level == UsageAlertSeverity::none) continue;
    ActiveWindowAlert alert;
    alert.vendor = vendor(snapshot.kind);
    alert.provider = snapshot.kind;
    alert.windowTitle = reading.title;
    alert.severity = level;
    alert.remainingPercent = reading.remaining;
    alert.thresholdPercent = thresholdFor(level, normalized);
    alert.resetsAt = reading.resetsAt;
    alerts.push_back(std::move(alert));
  }
  std::stable_sort(alerts.begin(), alerts.end(), [](const auto& a, const auto& b) {
    if (a.severity != b.severity) return a.severity > b.severity;
    return a.remainingPercent < b.remainingPercent;
  });
  return alerts;
}

}  // namespace meterly::UsageAlertEngine
