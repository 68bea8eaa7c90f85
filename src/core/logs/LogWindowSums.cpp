/*
 * Adds the counted records of cached files into today's and the 7-day token tallies and costs.
 * sumWindows walks each segment and sends it one of two ways. A segment with exact totals lying
 * wholly in the week adds its summed counts through addWholeSegment; any other segment goes record
 * by record through addEachRecord. Costs are worked out per record through the one PriceCache of
 * the call.
 */
#include "core/logs/LogWindowSums.h"

#include <cstdint>
#include <limits>

namespace meterly::LogScan {

namespace {

std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

void addTally(TokenTally& into, const slp::Counts& c) {
  into.input = addSaturating(into.input, c.input);
  into.output = addSaturating(into.output, c.output);
  into.cacheRead = addSaturating(into.cacheRead, c.cacheRead);
  into.cacheWrite = addSaturating(into.cacheWrite, c.cacheWrite);
  // Each record counts as one request, unlike addSums, which takes the summed request count.
  into.requests = addSaturating(into.requests, 1);
}

void addSums(TokenTally& into, const slp::RecordSums& sums) {
  into.input = addSaturating(into.input, sums.input);
  into.output = addSaturating(into.output, sums.output);
  into.cacheRead = addSaturating(into.cacheRead, sums.cacheRead);
  into.cacheWrite = addSaturating(into.cacheWrite, sums.cacheWrite);
  into.requests = addSaturating(into.requests, sums.requests);
}

// A segment whose counted records all lie in the week: its counts are added at once, its
// records' costs one by one in line order (today's too, when the day starts before or inside it).
void addWholeSegment(LocalUsageSummary& summary, const CachedFile& file, slp::Segment& s,
                     double today, PriceCache& prices) {
  slp::SegmentTotals& t = s.totals;
  addSums(summary.last7Days, t.all);
  // Take minDate 5 and maxDate 9: today 4 makes the segment wholly today, today 7 makes it partly
  // today, and today 10 leaves it out of today.
  const bool wholeToday = !(t.minDate < today);
  const bool partToday = !wholeToday && !(t.maxDate < today);
  if (wholeToday) {
    addSums(summary.today, t.all);
  } else if (partToday) {
    // The sum from today on is kept in the segment's totals and recomputed only when the day
    // boundary moves, so repeated calls on the same day reuse it.
    if (!t.split || t.boundary != today) {
      t.fromBoundary = slp::RecordSums{};
      for (const auto& r : s.records) {
        if (r.counted && !(r.date < today)) t.fromBoundary.add(s.counts(r));
      }
      t.boundary = today;
      t.split = true;
    }
    addSums(summary.today, t.fromBoundary);
  }
  for (const auto& r : s.records) {
    if (!r.counted) continue;
    const double cost = file.cost(s, r, prices);
    summary.last7DaysCostUSD += cost;
    if (wholeToday || (partToday && !(r.date < today))) summary.todayCostUSD += cost;
  }
}

// A segment that the week's boundary cuts, or whose sums are not exact: record by record.
void addEachRecord(LocalUsageSummary& summary, const CachedFile& file, const slp::Segment& s,
                   double week, double today, PriceCache& prices) {
  for (const auto& r : s.records) {
    if (!r.counted) continue;
    // A record before both boundaries adds nothing. A record before the week but not before today
    // still counts toward today.
    if (r.date < week && r.date < today) continue;
    const double cost = file.cost(s, r, prices);
    const slp::Counts c = s.counts(r);
    if (!(r.date < week)) {
      addTally(summary.last7Days, c);
      summary.last7DaysCostUSD += cost;
    }
    if (!(r.date < today)) {
      addTally(summary.today, c);
      summary.todayCostUSD += cost;
    }
  }
}

}  // namespace

LocalUsageSummary sumWindows(const Files& files, Vendor vendor, double week, double today) {
  LocalUsageSummary summary;
  PriceCache prices(vendor);
  for (const auto& f : files) {
    f->forEachSegment([&](slp::Segment& s) {
      const slp::SegmentTotals& t = s.totals;
      // Segments with no counted records, or whose latest record is before the week, are skipped
      // before any cost is worked out.
      if (t.all.count == 0 || t.maxDate < week) return;
      if (t.all.exact && !(t.minDate < week)) {
        addWholeSegment(summary, *f, s, today, prices);
      } else {
        addEachRecord(summary, *f, s, week, today, prices);
      }
    });
  }
  return summary;
}

}  // namespace meterly::LogScan
