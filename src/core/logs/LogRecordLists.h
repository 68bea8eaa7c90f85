#pragma once

// The events and turns that the scanner hands out, made from its cached records. Not a public
// header.

#include <cstddef>
#include <vector>

#include "core/logs/CachedLogFile.h"
#include "core/logs/SessionDiagnosticsSummary.h"
#include "core/logs/UsageEvent.h"

namespace meterly {
class ThreadTeam;
}

namespace meterly::LogScan {

// The event of a record; a record of a released segment comes as its key alone, dated at the
// latest record let go with it.
UsageEvent toEvent(const CachedFile& file, const slp::Segment& segment, std::size_t i);
// The turn of a record of a segment that is not released.
DiagnosticTurn toTurn(const CachedFile& file, const slp::Segment& segment, std::size_t i);

// Appends the event and the turn of each of the file's records, in line order.
void appendRecords(const CachedFile& file, std::vector<UsageEvent>& events,
                   std::vector<DiagnosticTurn>& turns);

// The events of the files in file order then line order, built on the team's threads; those of
// released segments stand for their keys alone.
std::vector<UsageEvent> eventList(const Files& files, ThreadTeam& team);
// The turns of the files in file order then line order, but for those of released segments.
std::vector<DiagnosticTurn> turnList(const Files& files, ThreadTeam& team);

}  // namespace meterly::LogScan
