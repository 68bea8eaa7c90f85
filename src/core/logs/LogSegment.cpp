/*
 * Implements how a segment packs records: counts and Codex details go in 32-bit fields when they
 * fit, and otherwise whole in side tables that the packed fields then index. append re-indexes
 * those side tables when it joins segments, and release trades the records for their number, their
 * keys and their latest date.
 */
#include "core/logs/LogSegment.h"

#include <algorithm>
#include <cmath>

namespace meterly::SessionLogParser {

void Segment::add(Record r, const Counts& c) {
  // Each count must lie in 0..0xffffffff; one negative count, or one of 5000000000, sends all four
  // to wideCounts, and input then holds their index there.
  constexpr std::int64_t kMax = 0xffffffff;
  const auto fits = [](std::int64_t v) { return v >= 0 && v <= kMax; };
  if (fits(c.input) && fits(c.output) && fits(c.cacheRead) && fits(c.cacheWrite)) {
    r.input = static_cast<std::uint32_t>(c.input);
    r.output = static_cast<std::uint32_t>(c.output);
    r.cacheRead = static_cast<std::uint32_t>(c.cacheRead);
    r.cacheWrite = static_cast<std::uint32_t>(c.cacheWrite);
    r.wide = 0;
  } else {
    r.input = static_cast<std::uint32_t>(wideCounts.size());
    r.output = r.cacheRead = r.cacheWrite = 0;
    r.wide = 1;
    wideCounts.push_back(c);
  }
  records.push_back(r);
}

void Segment::addDetail(const TurnDetail& d) {
  // contextWindow must stay below kWide because kWide there marks a wide detail; the other
  // measures may equal it.
  constexpr std::int64_t kMax = PackedTurnDetail::kWide;
  const auto fits = [](std::int64_t v) { return v >= 0 && v <= kMax; };
  if (fits(d.context) && fits(d.cacheRead) && fits(d.output) && fits(d.reasoning) &&
      d.contextWindow >= 0 && d.contextWindow < kMax) {
    details.push_back({static_cast<std::uint32_t>(d.context), static_cast<std::uint32_t>(d.cacheRead),
                       static_cast<std::uint32_t>(d.output), static_cast<std::uint32_t>(d.reasoning),
                       static_cast<std::uint32_t>(d.contextWindow), d.effort});
    return;
  }
  PackedTurnDetail wide;
  wide.context = static_cast<std::uint32_t>(wideDetails.size());
  wide.contextWindow = PackedTurnDetail::kWide;
  details.push_back(wide);
  wideDetails.push_back(d);
}

TurnDetail Segment::detail(std::size_t i) const {
  const PackedTurnDetail& p = details[i];
  if (p.contextWindow == PackedTurnDetail::kWide) return wideDetails[p.context];
  return {p.context, p.cacheRead, p.output, p.reasoning, p.contextWindow, p.effort};
}

void Segment::append(const Segment& other) {
  // Indices into other's side tables are shifted by this segment's sizes, taken before inserting:
  // with 3 wide counts here, other's record with input 0 becomes 3.
  const auto countsOffset = static_cast<std::uint32_t>(wideCounts.size());
  for (Record r : other.records) {
    if (r.wide) r.input += countsOffset;
    records.push_back(r);
  }
  wideCounts.insert(wideCounts.end(), other.wideCounts.begin(), other.wideCounts.end());
  const auto offset = static_cast<std::uint32_t>(wideDetails.size());
  for (PackedTurnDetail p : other.details) {
    if (p.contextWindow == PackedTurnDetail::kWide) p.context += offset;
    details.push_back(p);
  }
  wideDetails.insert(wideDetails.end(), other.wideDetails.begin(), other.wideDetails.end());
}

double Segment::latestDate() const {
  if (released) return releasedLatest;
  double latest = std::numeric_limits<double>::quiet_NaN();
  for (const Record& r : records) {
    if (std::isnan(r.date)) return std::numeric_limits<double>::quiet_NaN();
    // NaN compares false, so the first date replaces the NaN start: dates 5, 9 and 7 give 9, and
    // no records give NaN.
    if (!(latest >= r.date)) latest = r.date;
  }
  return latest;
}

void Segment::release() {
  if (released) return;
  const std::size_t n = records.size();
  const auto keyed = static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(), [](const Record& r) { return r.hasKey(); }));
  std::vector<ReleasedKey> keys;
  std::vector<bool> which;
  // Keys are kept only when some record has one, and flags only when some record lacks one: 3
  // records with 2 keyed keep 3 keys (the unkeyed one zero) and the flags true, false, true.
  if (keyed > 0) {
    keys.reserve(n);
    for (const Record& r : records) keys.push_back(r.hasKey() ? ReleasedKey::of(r.key()) : ReleasedKey{});
    if (keyed < n) {
      which.reserve(n);
      for (const Record& r : records) which.push_back(r.hasKey());
    }
  }
  // Taken before released is set, since latestDate returns releasedLatest once it is.
  releasedLatest = latestDate();
  releasedCount = static_cast<std::uint32_t>(n);
  releasedKeys = std::move(keys);
  releasedKeyed = std::move(which);
  // Swapping with empty vectors frees their storage, which clear would keep.
  std::vector<Record>().swap(records);
  std::vector<Counts>().swap(wideCounts);
  std::vector<PackedTurnDetail>().swap(details);
  std::vector<TurnDetail>().swap(wideDetails);
  totals = SegmentTotals{};
  released = true;
}

void Segment::shrinkToFit() {
  records.shrink_to_fit();
  wideCounts.shrink_to_fit();
  details.shrink_to_fit();
  wideDetails.shrink_to_fit();
}

}  // namespace meterly::SessionLogParser
