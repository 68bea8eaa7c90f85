#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/alerts/ActiveWindowAlert.h"
#include "core/alerts/UsageAlertConfig.h"
#include "core/alerts/UsageAlertEvent.h"
#include "core/alerts/UsageAlertSeverity.h"
#include "core/alerts/UsageAlertState.h"
#include "core/model/ProviderSnapshot.h"

namespace meterly::UsageAlertEngine {

// The most quota windows of one source the alerts remember; the dispatcher keeps no more in a
// snapshot (Providers::maxWindowsPerSource).
inline constexpr std::size_t maxWindowsPerSource = 16;

// The most states kept between runs: the states of the windows of the run are always kept, the
// least recently updated of the others are dropped first. A run with more windows than this keeps
// them all. There is room for every window of every source, whatever the number of sources.
inline constexpr std::size_t maxStoredStates =
    maxWindowsPerSource * allCases<ProviderKind>().size();

// The level of one reading (remaining percent, limit flag); the thresholds are normalized here.
UsageAlertSeverity severity(double remainingPercent, bool limitReached,
                            const UsageAlertConfig& config);

struct Evaluation {
  std::vector<UsageAlertEvent> events;  // in the order produced
  UsageAlertStates nextStates;
};

// Compares the snapshots of the enabled kinds with the stored per-window states and returns the
// events to post and the next states (see maxStoredStates). Pure: the clock is `now`.
// Every window has a state of its own, which stays with it whatever the answer's order. Windows
// of a snapshot that share a title (before numberRepeatedTitles told them apart) share its state
// key (UsageAlertStateCoding::windowStateKey numbers the others): each reading takes the stored
// state that fits it best by the window's length and reset time, then by its remaining share; a
// state no reading takes is that of a window the answer leaves out, and is kept as it was. States
// of an earlier version, keyed by a window's place (a numbered or cut title), are paired the same
// way once and then stored under the window's key. An event names the key of its window
// (`stateKey`).
// Windows whose used percentage is not a finite number are passed over.
Evaluation evaluate(const std::map<ProviderKind, ProviderSnapshot>& snapshots,
                    const std::set<ProviderKind>& enabledProviders, const UsageAlertConfig& config,
                    const UsageAlertStates& states, Date now);

// The current alerts of one snapshot, most severe first, then lowest remaining first (stable).
std::vector<ActiveWindowAlert> evaluateActiveAlerts(const ProviderSnapshot& snapshot,
                                                    const UsageAlertConfig& config, Date now);

}  // namespace meterly::UsageAlertEngine
