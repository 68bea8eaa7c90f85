/*
 * Judges how stable the egress address is from a short history of observations, and maintains that
 * history. evaluateIPDrift looks at two windows ending at `now`, always including the current
 * observation, and checks region changes before address counts. appendObservation prunes and
 * bounds the stored list, which is kept oldest first.
 */
#include "core/diagnosis/IPDrift.h"

#include <cmath>
#include <set>

#include "base/Ascii.h"
#include "core/diagnosis/DiagnosisText.h"

namespace meterly::DegradationDiagnostics {
namespace {

// Window lengths in seconds: 30 minutes and 2 hours for the drift checks, 7 days for keeping
// history; observations up to 60 s in the future still count.
constexpr double kRecentSeconds = 1800;
constexpr double kSwitchSeconds = 7200;
constexpr double kFutureSlack = 60;
constexpr double kKeepSeconds = 604800;
constexpr double kSameSightingSeconds = 120;
constexpr std::size_t kMaxEntries = 10;

std::vector<IPObservation> window(const std::vector<IPObservation>& history,
                                  const IPObservation& current, double t, double maxAge) {
  std::vector<IPObservation> seen;
  for (const IPObservation& observation : history) {
    const double age = t - observation.observedAt;
    if (age >= -kFutureSlack && age <= maxAge) seen.push_back(observation);
  }
  seen.push_back(current);
  return seen;
}

std::size_t distinctAddresses(const std::vector<IPObservation>& observations) {
  std::set<std::string> addresses;
  for (const IPObservation& observation : observations) addresses.insert(observation.ip);
  return addresses.size();
}

}  // namespace

IPDriftStatus evaluateIPDrift(const std::vector<IPObservation>& history,
                              const IPObservation& current, Date now) {
  const double t = now.seconds;
  const auto recent = window(history, current, t, kRecentSeconds);
  const auto twoHours = window(history, current, t, kSwitchSeconds);

  std::vector<std::string> regions;
  for (const IPObservation& observation : recent) {
    if (!observation.loc || observation.loc->empty()) continue;
    std::string region = asciiUppercased(*observation.loc);
    // Only consecutive repeats collapse, so "US, JP, US" stays a three-step path with two distinct
    // regions and is drifting.
    if (!regions.empty() && regions.back() == region) continue;
    regions.push_back(std::move(region));
  }
  if (std::set<std::string>(regions.begin(), regions.end()).size() >= 2) {
    return IPDriftStatus::drifting("30 分钟内跨地区漂移（" + DiagnosisText::joined(regions, " → ") +
                                   "）");
  }
  if (const std::size_t count = distinctAddresses(recent); count >= 3) {
    return IPDriftStatus::drifting("30 分钟内已切换 " + std::to_string(count) + " 个不同出口 IP");
  }
  if (const std::size_t count = distinctAddresses(twoHours); count >= 2) {
    return IPDriftStatus::switched("近 2 小时内出口 IP 发生过切换（" + std::to_string(count) +
                                   " 个节点）");
  }
  // hasHistory is true for any earlier observation, even one outside both windows.
  return IPDriftStatus::stable(!history.empty());
}

std::vector<IPObservation> appendObservation(const std::vector<IPObservation>& history,
                                             const IPObservation& current, Date now) {
  const double t = now.seconds;
  std::vector<IPObservation> kept;
  for (const IPObservation& observation : history) {
    if (observation.observedAt >= t - kKeepSeconds) kept.push_back(observation);
  }
  // Compares the current observation's own time, not `now`, with the last kept entry's; a sighting
  // of the same address less than 120 s away overwrites that entry instead of adding one.
  if (!kept.empty() && kept.back().ip == current.ip &&
      std::fabs(kept.back().observedAt - current.observedAt) < kSameSightingSeconds) {
    kept.back() = current;
  } else {
    kept.push_back(current);
  }
  // Dropping from the front keeps the newest 10; for example, 12 kept entries lose the first 2.
  if (kept.size() > kMaxEntries) kept.erase(kept.begin(), kept.end() - kMaxEntries);
  return kept;
}

}  // namespace meterly::DegradationDiagnostics
