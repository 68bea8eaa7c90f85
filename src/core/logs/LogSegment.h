#pragma once

// The compact records a cached parse keeps of a log file, in segments, and how a segment lets
// its records go and keeps what de-duplication needs of them. Not a public header.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/logs/UsageEvent.h"

namespace meterly::SessionLogParser {

// The token counts of a record.
struct Counts {
  std::int64_t input = 0;
  std::int64_t output = 0;
  std::int64_t cacheRead = 0;
  std::int64_t cacheWrite = 0;
};

// One usage event and its turn, compactly: texts are ids of the owner's name table, the key its
// 128-bit hash, the counts 32 bits each (Segment::counts reads them; counts that do not fit are
// kept whole in the segment and `wide` is set). 48 bytes.
struct Record {
  double date = 0;
  std::uint64_t keyLow = 0;
  std::uint64_t keyHigh = 0;
  std::uint32_t input = 0;  // when `wide`: the place of the counts in the segment's wideCounts
  std::uint32_t output = 0;
  std::uint32_t cacheRead = 0;
  std::uint32_t cacheWrite = 0;
  std::uint32_t model = 0;
  std::uint32_t project : 28 = 0;
  std::uint32_t keyed : 1 = 0;
  std::uint32_t thinking : 1 = 0;
  std::uint32_t counted : 1 = 0;  // scratch of the summary pass: counted after de-duplication
  std::uint32_t wide : 1 = 0;
  static constexpr std::uint32_t kProjectMask = 0x0fffffffu;

  bool hasKey() const { return keyed != 0; }
  EventKey key() const { return {keyLow, keyHigh}; }
  void setKey(const EventKey& k) {
    keyLow = k.low;
    keyHigh = k.high;
    keyed = 1;
  }
};
static_assert(sizeof(Record) == 48);

// The turn measures of a Codex record (Claude Code derives them from the counts).
struct TurnDetail {
  std::int64_t context = 0;
  std::int64_t cacheRead = 0;
  std::int64_t output = 0;
  std::int64_t reasoning = 0;
  std::int64_t contextWindow = 0;  // 0: absent
  std::uint32_t effort = 0;
};

// A turn detail as a segment keeps it: 32 bits a measure. One whose measures do not fit is kept
// whole in the segment's `wideDetails`; its `contextWindow` is then kWide and its `context` the
// place there. 24 bytes.
struct PackedTurnDetail {
  static constexpr std::uint32_t kWide = 0xffffffffu;
  std::uint32_t context = 0;
  std::uint32_t cacheRead = 0;
  std::uint32_t output = 0;
  std::uint32_t reasoning = 0;
  std::uint32_t contextWindow = 0;
  std::uint32_t effort = 0;
};
static_assert(sizeof(PackedTurnDetail) == 24);

// Summed counts of some of a segment's records. The sum stands for adding the records one by one
// when no count is negative and nothing overflowed (`exact`). Their costs are not kept: they are
// worked out again from the records, in line order, when the summaries add them.
struct RecordSums {
  std::int64_t input = 0, output = 0, cacheRead = 0, cacheWrite = 0, requests = 0;
  std::size_t count = 0;
  bool exact = true;

  void add(const Counts& c) {
    const auto sum = [this](std::int64_t& total, std::int64_t v) {
      if (v < 0 || __builtin_add_overflow(total, v, &total)) exact = false;
    };
    sum(input, c.input);
    sum(output, c.output);
    sum(cacheRead, c.cacheRead);
    sum(cacheWrite, c.cacheWrite);
    sum(requests, 1);
    ++count;
  }
};

// What a segment adds to the local summaries, worked out by the summary pass over the records
// it counts (the `counted` flags): their date range and sums, and the sums of those dated at or
// after a boundary (the start of the day the summaries last asked for).
struct SegmentTotals {
  double minDate = 0;
  double maxDate = 0;
  // The latest date of all the records, counted or not; NaN until the summary pass works it out,
  // or when a date is not a number.
  double latest = std::numeric_limits<double>::quiet_NaN();
  RecordSums all;
  double boundary = 0;
  bool split = false;  // whether `fromBoundary` is worked out for `boundary`
  RecordSums fromBoundary;
};

// The key of a record that was let go, as de-duplication tells keys apart: the low half and the
// low 32 bits of the high half (the key set's tag). 12 bytes.
struct ReleasedKey {
  std::uint32_t lowBits[2];
  std::uint32_t tag;

  static ReleasedKey of(const EventKey& key) {
    ReleasedKey k{};
    std::memcpy(k.lowBits, &key.low, sizeof key.low);
    k.tag = static_cast<std::uint32_t>(key.high);
    return k;
  }
  // The key as de-duplication compares it (`EventKey::compared`).
  EventKey key() const {
    std::uint64_t low = 0;
    std::memcpy(&low, lowBits, sizeof low);
    return {low, tag};
  }
};
static_assert(sizeof(ReleasedKey) == 12);

// Records in line order; Codex records have one detail each.
//
// A segment whose records all lie before every window the summaries and lists ask for can let
// them go (`release`). It then keeps what de-duplication needs of them: how many there were, their
// keys by record number (the 96 bits that de-duplication compares) and the latest of their dates;
// their counts and details are read again from the file when a window or a list reaches back to
// them.
struct Segment {
  std::vector<Record> records;
  std::vector<Counts> wideCounts;  // the counts that do not fit 32 bits each
  std::vector<PackedTurnDetail> details;
  std::vector<TurnDetail> wideDetails;  // the details that do not fit 32 bits a measure
  SegmentTotals totals;
  bool released = false;
  std::uint32_t releasedCount = 0;
  double releasedLatest = 0;             // the latest date of the released records
  std::vector<ReleasedKey> releasedKeys;  // by record; empty when none had a key
  std::vector<bool> releasedKeyed;       // by record, when only some had a key

  // The number of records, held or released.
  std::size_t size() const { return released ? releasedCount : records.size(); }
  bool empty() const { return size() == 0; }
  bool hasKey(std::size_t i) const {
    if (!released) return records[i].hasKey();
    return !releasedKeys.empty() && (releasedKeyed.empty() || releasedKeyed[i]);
  }
  // The key of a record; that of a released record has only the bits de-duplication compares.
  EventKey key(std::size_t i) const { return released ? releasedKeys[i].key() : records[i].key(); }
  // The latest date of the records; NaN when there are none or a date is not a number.
  double latestDate() const;
  // Lets the records go, keeping their number, keys and latest date.
  void release();
  // Appends a record with its counts.
  void add(Record r, const Counts& c);
  Counts counts(const Record& r) const {
    if (r.wide) return wideCounts[r.input];
    return {r.input, r.output, r.cacheRead, r.cacheWrite};
  }
  void addDetail(const TurnDetail& d);
  TurnDetail detail(std::size_t i) const;
  // Appends the records and details of another segment.
  void append(const Segment& other);
  // Empties the segment, keeping its room.
  void clear() {
    records.clear();
    wideCounts.clear();
    details.clear();
    wideDetails.clear();
  }
  void shrinkToFit();
};

}  // namespace meterly::SessionLogParser
