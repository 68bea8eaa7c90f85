#pragma once

// Which of the scanner's cached records the summaries count: the first of each key in file
// order, then line order. Not a public header.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/logs/CachedLogFile.h"
#include "core/logs/LogKeySet.h"

namespace meterly::LogScan {

// The files of a pass, in order, each with the version of its records.
using FileVersions = std::vector<std::pair<const CachedFile*, std::uint64_t>>;

// A segment's totals over the records that the `counted` flags mark, and the latest date of all.
void updateTotals(slp::Segment& s);

// Decides afresh which records count, setting their `counted` flags and their segments' totals.
void countAll(KeySet& seen, const Files& files);

// When the only change since the last pass is that one file grew (the same files in the same
// order), decides only for what changed: the records its append added and the tail it replaced,
// and the records of later files that shared their keys. False when that does not apply; `seen`
// must then be made afresh by countAll.
bool countAppended(KeySet& seen, const Files& files, const FileVersions& before,
                   const FileVersions& now);

}  // namespace meterly::LogScan
