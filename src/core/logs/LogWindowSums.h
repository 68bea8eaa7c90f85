#pragma once

// Today's and the 7-day sums of the scanner's counted records. Not a public header.

#include "core/logs/CachedLogFile.h"
#include "core/logs/LocalUsageSummary.h"
#include "core/model/ProviderKind.h"

namespace meterly::LogScan {

// Today's and the 7-day sums of the counted records of the files (records dated at or after
// `today`, and at or after `week`), as LocalLogSummaries::summarize gives them for the same
// events, straight from the cached records. A segment wholly inside or outside a window adds its
// summed counts, or nothing; only segments that the week's boundary cuts are summed record by
// record. Costs are kept nowhere: they are worked out and added one record at a time in list
// order, so the sums are the same to the last bit. The segments' totals must be up to date.
LocalUsageSummary sumWindows(const Files& files, Vendor vendor, double week, double today);

}  // namespace meterly::LogScan
