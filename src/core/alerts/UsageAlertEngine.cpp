#include "core/alerts/UsageAlertEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "base/ShownTextForms.h"
#include "base/Utf8.h"
#include "core/util/Fmt.h"
#include "core/util/LooseJson.h"
#include "core/util/Plausible.h"

namespace meterly::UsageAlertEngine {

namespace {

constexpr double cycleChangeSeconds = 900;

// Records written before states followed their windows cut their keys to this many bytes.
constexpr std::size_t placeKeyBytes = 256;

struct Reading {
  ShownText title;        // as shown: numbered apart when the window shares its title
  ShownText sharedTitle;  // before that numbering: windows alike in it are told apart otherwise
  std::optional<double> lengthSeconds;
  std::string key;  // the state key, one of its own per window of the snapshot
  double remaining = 0;
  std::optional<Date> resetsAt;
  bool hitLimit = false;
};

// The readings of a snapshot's primary windows, or the one "current quota" reading of a snapshot
// that reports its limit as reached without any window. Non-finite percentages are skipped. Keys
// are given by pairWithStates.
std::vector<Reading> readings(const ProviderSnapshot& snapshot, Date now) {
  std::vector<Reading> result;
  const auto windows = snapshot.primaryWindows();
  if (windows.empty()) {
    if (snapshot.limitReached) {
      Reading whole;
      whole.title = ShownText::literal("当前额度");
      whole.sharedTitle = whole.title;
      whole.resetsAt = snapshot.soonestResetAt(now);
      whole.hitLimit = true;
      result.push_back(std::move(whole));
    }
    return result;
  }
  const auto tightest = snapshot.tightestWindow();
  for (const auto& window : windows) {
    if (!std::isfinite(window.usedPercent)) continue;
    Reading reading;
    reading.title = window.title;
    reading.sharedTitle = window.repeatedTitle.value_or(window.title);
    reading.lengthSeconds = Plausible::windowLength(window.lengthSeconds);
    reading.remaining = std::clamp(100.0 - window.usedPercent, 0.0, 100.0);
    reading.resetsAt = window.resetsAt;
    reading.hitLimit = snapshot.limitReached && tightest.has_value() && tightest->id == window.id;
    result.push_back(std::move(reading));
  }
  return result;
}

// The keys under which a record of an earlier version may hold the state of a window titled
// `title`: "<kind>::<title>" cut to placeKeyBytes, and that numbered by the window's place in the
// answer, as a title ("<kind>::<title> (2)", cut) or as a key (the cut key, cut again to leave
// room for " (2)").
std::vector<std::string> placeKeys(ProviderKind kind, const ShownText& title) {
  const std::string key = std::string(rawString(kind)) + "::" + title;
  const std::string plain(utf8Prefix(key, placeKeyBytes));
  std::vector<std::string> keys{plain};
  for (std::size_t n = 2; n <= maxWindowsPerSource; ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    keys.emplace_back(utf8Prefix(key + suffix, placeKeyBytes));
    keys.push_back(std::string(utf8Prefix(plain, placeKeyBytes - suffix.size())) + suffix);
  }
  return keys;
}

// How well a stored state fits a reading; the smaller the better, compared field by field.
struct Fit {
  bool otherLength = false;  // both lengths are known and differ
  // 0: the same reset time (within cycleChangeSeconds); 1: a later one, of a window whose stored
  // cycle has ended; 2: a reset time unknown on either side; 3: one the window could not have had.
  int resetClass = 0;
  double distance = 0;  // within the class: minutes off the reset time, points off the remaining

  bool operator<(const Fit& other) const {
    return std::tie(otherLength, resetClass, distance) <
           std::tie(other.otherLength, other.resetClass, other.distance);
  }
};

Fit fitOf(const Reading& reading, const UsageAlertState& state, double nowSeconds) {
  Fit fit;
  const std::optional<double> stored = Plausible::windowLength(state.windowSeconds);
  if (reading.lengthSeconds && stored) {
    fit.otherLength = std::fabs(*reading.lengthSeconds - *stored) >
                      0.01 * std::max(*reading.lengthSeconds, *stored);
  }
  const double remainingGap = std::fabs(reading.remaining - state.lastRemainingPercent);
  const std::optional<double> resetAt =
      reading.resetsAt ? std::optional<double>(reading.resetsAt->seconds) : std::nullopt;
  const double moved = resetAt && state.cycleResetAt ? *resetAt - *state.cycleResetAt
                                                     : std::numeric_limits<double>::quiet_NaN();
  if (!std::isfinite(moved)) {
    fit.resetClass = 2;
    fit.distance = remainingGap;
  } else if (std::fabs(moved) <= cycleChangeSeconds) {
    fit.resetClass = 0;
    fit.distance = std::fabs(moved) / 60 + remainingGap;
  } else if (moved > 0 && *state.cycleResetAt <= nowSeconds + cycleChangeSeconds) {
    // The stored cycle is over: the window may be in a later one, a whole number of its lengths on.
    fit.resetClass = 1;
    const std::optional<double> length = reading.lengthSeconds ? reading.lengthSeconds : stored;
    fit.distance = moved / 60;
    if (length) {
      const double cycles = std::max(1.0, std::round(moved / *length));
      fit.distance = std::fabs(moved - cycles * *length) / 60;
    }
  } else {
    fit.resetClass = 3;
    fit.distance = remainingGap;
  }
  if (!std::isfinite(fit.distance)) fit.distance = std::numeric_limits<double>::max();
  return fit;
}

// Gives every reading of one snapshot its state key and returns the stored state it takes over
// (absent for a window seen for the first time). Windows of one title (before numbering) share
// its stateKey: each stored state of that key (windowStateKey) is a candidate for each of them,
// and so is a state an earlier version kept under a place key of the title (placeKeys). The
// closest fits are paired first (Fit: length, then reset time, then the remaining share), as many
// pairs as there are readings or states, whatever the answer's order; a state left over belongs to
// a window this answer leaves out and stays as it is. A reading keeps the key of the state it
// takes; one that takes a place-keyed state (whose key is dropped) or none gets its title's first
// free key.
std::vector<std::optional<UsageAlertState>> pairWithStates(std::vector<Reading>& readings,
                                                           ProviderKind kind,
                                                           UsageAlertStates& states,
                                                           double nowSeconds) {
  struct Edge {
    Fit fit;
    std::string key;
    std::size_t reading;
    bool own;
  };
  std::vector<std::string> titleKeys;
  std::vector<Edge> edges;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Reading& reading = readings[i];
    const std::string& titleKey = titleKeys.emplace_back(
        UsageAlertStateCoding::stateKey(rawString(kind), reading.sharedTitle));
    std::set<std::string> seen;
    for (auto it = states.lower_bound(titleKey);
         it != states.end() && std::string_view(it->first).starts_with(titleKey); ++it) {
      if (!UsageAlertStateCoding::windowOrdinal(it->first, titleKey)) continue;
      edges.push_back({fitOf(reading, it->second, nowSeconds), it->first, i, true});
      seen.insert(it->first);
    }
    for (std::string& key : placeKeys(kind, reading.sharedTitle)) {
      const auto found = states.find(key);
      if (found == states.end() || !found->second.keyedByPlace || !seen.insert(key).second)
        continue;
      edges.push_back({fitOf(reading, found->second, nowSeconds), std::move(key), i, false});
    }
  }
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
    if (a.fit < b.fit) return true;
    if (b.fit < a.fit) return false;
    return std::tie(a.key, a.reading) < std::tie(b.key, b.reading);
  });

  std::vector<std::optional<UsageAlertState>> taken(readings.size());
  std::set<std::string> used;
  std::vector<std::string> dropped;
  for (const Edge& edge : edges) {
    if (taken[edge.reading] || used.contains(edge.key)) continue;
    used.insert(edge.key);
    taken[edge.reading] = states.at(edge.key);
    if (edge.own) {
      readings[edge.reading].key = edge.key;
    } else {
      dropped.push_back(edge.key);
    }
  }
  for (const std::string& key : dropped) states.erase(key);
  std::set<std::string> given;
  for (const Reading& reading : readings) {
    if (!reading.key.empty()) given.insert(reading.key);
  }
  for (std::size_t i = 0; i < readings.size(); ++i) {
    if (!readings[i].key.empty()) continue;
    for (std::size_t n = 1;; ++n) {
      std::string key = UsageAlertStateCoding::windowStateKey(titleKeys[i], n);
      if (states.contains(key) || !given.insert(key).second) continue;
      readings[i].key = std::move(key);
      break;
    }
  }
  return taken;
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

    std::vector<Reading> current = readings(snapshot, now);
    const auto taken = pairWithStates(current, kind, result.nextStates, nowSeconds);
    for (std::size_t i = 0; i < current.size(); ++i) {
      const Reading& reading = current[i];
      const std::string& key = reading.key;
      const std::optional<double> resetEpoch =
          reading.resetsAt ? std::optional<double>(reading.resetsAt->seconds) : std::nullopt;

      const bool isNew = !taken[i].has_value();
      UsageAlertState working = taken[i].value_or(UsageAlertState{});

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
      next.windowSeconds = reading.lengthSeconds ? reading.lengthSeconds : working.windowSeconds;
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
