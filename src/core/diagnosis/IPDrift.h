#pragma once

#include <string>
#include <vector>

#include "core/diagnosis/IPObservation.h"
#include "core/model/Date.h"

namespace meterly {

// The drift verdict over the egress history.
struct IPDriftStatus {
  enum class Kind { switched, drifting, stable };
  Kind kind = Kind::stable;
  std::string detail;       // switched and drifting: the text shown to the user
  bool hasHistory = false;  // stable: an earlier observation existed

  static IPDriftStatus switched(std::string detail) {
    return {Kind::switched, std::move(detail), false};
  }
  static IPDriftStatus drifting(std::string detail) {
    return {Kind::drifting, std::move(detail), false};
  }
  static IPDriftStatus stable(bool hasHistory) { return {Kind::stable, {}, hasHistory}; }

  bool operator==(const IPDriftStatus&) const = default;
};

namespace DegradationDiagnostics {

// Regions or addresses changing within 30 minutes: drifting; two addresses within 2 hours:
// switched; otherwise stable. `history` is oldest first; `current` always counts.
IPDriftStatus evaluateIPDrift(const std::vector<IPObservation>& history,
                              const IPObservation& current, Date now);

// The history to keep: entries of the last seven days, the current observation replacing a last
// entry of the same address less than 120 s apart, at most the newest 10.
std::vector<IPObservation> appendObservation(const std::vector<IPObservation>& history,
                                             const IPObservation& current, Date now);

}  // namespace DegradationDiagnostics
}  // namespace meterly
