#pragma once

// Line-level reading of session logs, shared by the scanner and its tests. Not a public header:
// it exposes simdjson, which only the scanner uses.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <simdjson.h>

#include "core/logs/LocalUsageSummary.h"
#include "core/logs/UsageEvent.h"
#include "core/model/Date.h"
#include "core/model/ProviderSnapshot.h"
#include "core/util/LooseJson.h"

namespace meterly::SessionLogParser {

// Short texts (model names, project names, efforts) of a piece of a file or of a whole file, by
// id; id 0 stands for "no text" (the empty text). The texts themselves are the process's shared
// copies (SharedName::intern), so a table holds one address per text and tables map into each
// other by address. Most lines repeat the previous line's names, so the last hit is tried first;
// a file names a few texts, so they are searched in order until there are many. An empty table
// allocates nothing.
class NameTable {
 public:
  NameTable() = default;
  NameTable(const NameTable& other);
  NameTable& operator=(const NameTable& other);
  NameTable(NameTable&&) noexcept = default;
  NameTable& operator=(NameTable&&) noexcept = default;
  std::uint32_t intern(std::string_view text);
  std::uint32_t intern(const std::string* shared);  // a text of another table
  std::string_view text(std::uint32_t id) const {
    return id == 0 ? std::string_view() : std::string_view(*texts_[id - 1]);
  }
  // The shared copy of a text (null for id 0).
  const std::string* shared(std::uint32_t id) const { return id == 0 ? nullptr : texts_[id - 1]; }
  std::optional<std::string> optionalText(std::uint32_t id) const;
  std::size_t size() const { return texts_.size() + 1; }
  void clear() {  // keeps the room it has
    texts_.clear();
    index_.reset();
    last_ = 0;
  }

 private:
  static constexpr std::size_t kIndexFrom = 16;  // texts searched in order below this many
  std::uint32_t add(const std::string* shared);
  std::vector<const std::string*> texts_;  // ids 1, 2, ...
  std::unique_ptr<std::unordered_map<std::string_view, std::uint32_t>> index_;
  std::uint32_t last_ = 0;
};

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

// What the accepted Claude Code lines of a piece give: finished records whose texts are ids of
// the piece's own name table (project 0 when the line has no "cwd" component).
struct ClaudeLines {
  Segment segment;
  NameTable names;
};

// What one Codex line of interest carries, before the session's running state is applied.
// Texts are ids of the piece's name table.
struct CodexLine {
  enum class Kind : std::uint8_t { sessionMeta, turnContext, counter };
  Kind kind = Kind::counter;
  bool hasInfo = false;
  bool hasTotals = false;
  bool hasLast = false;
  std::uint32_t project = 0;  // last path component of "cwd"
  std::uint32_t model = 0;    // trimmed, 0 when blank
  std::uint32_t effort = 0;   // trimmed, 0 when blank
  double date = 0;            // counters only (counters without a date are dropped)
  std::int64_t contextWindow = 0;  // above 0 when logged
  std::int64_t totalInput = 0;
  std::int64_t totalCached = 0;
  std::int64_t totalOutput = 0;
  std::int64_t lastInput = 0;
  std::int64_t lastCached = 0;
  std::int64_t lastOutput = 0;
  std::int64_t lastReasoning = 0;
};

// A logged rate-limit object with at least one usable window, kept as compact JSON text; its
// windows are built only for the record that ends up being the file's last one.
struct PendingLimits {
  double date = 0;
  std::string json;
};

struct CodexLines {
  std::vector<CodexLine> lines;
  NameTable names;
  std::optional<PendingLimits> limits;  // the last usable one among the lines
};

// The windows of pending limits (primary before secondary), as the scanner reports them.
std::optional<LimitSnapshot> materialize(const std::optional<PendingLimits>& pending);

// The needles that let a line reach the JSON parser.
inline constexpr std::string_view kClaudeNeedles[] = {"\"usage\""};
inline constexpr std::string_view kCodexNeedles[] = {"token_count", "turn_context", "session_meta"};

// A plain byte search for any of up to four needles at once, vectorised for the running CPU.
class NeedleSet {
 public:
  NeedleSet(const std::string_view* needles, std::size_t count);
  // The first position in [from, end) where one of the needles starts, or end.
  const char* find(const char* from, const char* end) const;

 private:
  friend struct NeedleSearch;
  static constexpr std::size_t kMax = 4;
  std::string_view needles_[kMax];
  std::size_t count_ = 0;
  // Per needle, two positions whose bytes are compared first.
  std::size_t first_[kMax] = {};
  std::size_t second_[kMax] = {};
  std::size_t longest_ = 0;
};

const NeedleSet& claudeNeedles();
const NeedleSet& codexNeedles();
// A Claude Code line can have the "type" "assistant" only if it holds that word in quotes, or a
// \u escape that could spell it; other lines are never parsed.
const NeedleSet& assistantMarks();

// Finds the lines of [begin, end) that hold any of the needles and calls action(lineBegin,
// lineEnd) for each (the line feed excluded; empty lines never match). `end` must be the end
// of the data or the position of a line feed.
template <typename Action>
void forEachNeedleLine(const char* begin, const char* end, const NeedleSet& needles,
                       Action&& action) {
  const char* lineStart = begin;  // no line of interest starts before this
  while (lineStart < end) {
    const char* hit = needles.find(lineStart, end);
    if (hit >= end) return;
    const void* prev = memrchr(lineStart, '\n', static_cast<std::size_t>(hit - lineStart));
    const char* b = prev ? static_cast<const char*>(prev) + 1 : lineStart;
    const void* lf = std::memchr(hit, '\n', static_cast<std::size_t>(end - hit));
    const char* e = lf ? static_cast<const char*>(lf) : end;
    action(b, e);
    if (e == end) return;
    lineStart = e + 1;
  }
}

// Parses lines with simdjson (the kernel for the running CPU is chosen at run time; the whole
// line is validated) and reads only the fields the logs need. One extractor per thread, kept
// between scans so its buffers are reused.
class Extractor {
 public:
  // Lines longer than this go to a second parser that the owner releases after each scan, so
  // the parser kept between scans (its buffers are several times the longest line) stays small.
  static constexpr std::size_t kLongLine = 256u << 10;

  Extractor();

  // True when the line was accepted and appended. `capacity` is the number of readable bytes
  // from `line` on; simdjson reads up to simdjson::SIMDJSON_PADDING bytes past the line, and a
  // line without that room goes through the general JSON parser.
  bool claude(const char* line, std::size_t length, std::size_t capacity, ClaudeLines& out);
  bool codex(const char* line, std::size_t length, std::size_t capacity, CodexLines& out);

  // The same readings of a line object already parsed as a whole.
  static bool claudeObject(const Json& line, ClaudeLines& out);
  static bool codexObject(const Json& line, CodexLines& out);

  void releaseLongParser() { longParser_.reset(); }

 private:
  simdjson::dom::parser* parserFor(std::size_t length);
  simdjson::dom::parser parser_;
  std::unique_ptr<simdjson::dom::parser> longParser_;
  std::string scratch_;
};

// Trims Unicode white space and line breaks from both ends.
std::string_view trim(std::string_view text);
// Last path component (backslashes count as slashes); absent when there is none.
std::optional<std::string_view> lastPathComponent(std::string_view path);
// A text that is a whole finite number, as the loose JSON readers take it.
std::optional<double> textNumber(std::string_view text);
// A count from a loose number: fraction dropped, saturated to 64 bits; absent values are 0.
std::int64_t countOf(std::optional<double> value);
// Saturating arithmetic.
std::int64_t satAdd(std::int64_t a, std::int64_t b);
std::int64_t satSub(std::int64_t a, std::int64_t b);

}  // namespace meterly::SessionLogParser
