#pragma once

// The scanner's cached parse of one log file. Not a public header: it exposes the parser's
// compact records.

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/logs/LogLineExtractor.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/model/Date.h"
#include "core/model/LocalTool.h"
#include "core/model/ProviderKind.h"

namespace meterly::LogScan {

namespace slp = SessionLogParser;

// The vendor whose prices a tool's records are costed at.
constexpr Vendor vendorOf(LocalTool tool) {
  switch (tool) {
    case LocalTool::claudeCode: return Vendor::claude;
    case LocalTool::codex: return Vendor::gpt;
  }
  return Vendor::gpt;
}

// The running state of the Codex parser between lines; names are ids of the file's table.
struct CodexState {
  std::uint32_t project = 0, model = 0, effort = 0;
  std::int64_t contextWindow = 0;
  std::int64_t prevUncached = 0, prevOutput = 0, prevCached = 0;
  std::optional<slp::PendingLimits> limits;
};

// What a Codex file keeps beyond its records.
struct CodexPart {
  CodexState state;                     // at `committed`
  std::optional<LimitSnapshot> limits;  // after the tail
};

// When the last parse appended to an earlier version: where its first new record is (segment,
// index) and the records of the tail it replaced. Kept only until the next parse.
struct Growth {
  std::uint64_t from = 0;  // the version appended to
  std::size_t newSegment = 0;
  std::size_t newIndex = 0;
  std::vector<slp::Record> formerTail;
};

// The shared prices of a model of the tool's vendor (null: unnamed), computed once per process.
const ModelPricing* sharedPricing(const std::string* model, Vendor vendor);

// The prices of the models one pass meets, by the names' shared copies: most logs name the same
// few models, so the shared table (behind a lock) is seldom asked. For one thread.
class PriceCache {
 public:
  explicit PriceCache(Vendor vendor) : vendor_(vendor) {}
  const ModelPricing& of(const std::string* model) {
    for (const auto& [name, price] : entries_) {
      if (price != nullptr && name == model) return *price;
    }
    auto& slot = entries_[next_++ % entries_.size()];
    slot = {model, sharedPricing(model, vendor_)};
    return *slot.second;
  }

 private:
  Vendor vendor_;
  std::array<std::pair<const std::string*, const ModelPricing*>, 8> entries_{};
  std::size_t next_ = 0;
};

// The cached parse of one file. Records up to `committed` bytes (the end of the last complete
// line) are final; the unterminated last line, if any, is parsed into `tail` on a copy of the
// running state, so an append resumes from `committed` with the state found there. Everything
// that most files do not need is held apart and made only when needed, so that many small logs
// cost little each.
struct CachedFile {
  LocalTool tool = LocalTool::claudeCode;
  std::uint64_t version = 0;  // changes whenever the records change
  std::string path;           // the cache's key
  std::uint32_t stemFrom = 0;  // the session id: the file's name without its extension
  std::uint32_t stemLength = 0;
  std::uint32_t dirProject = 0;
  std::uint32_t seen = 0;  // the last walk that found the file
  std::shared_ptr<const std::string> rootKey;
  double lastAsked = 0;  // when a call last asked for this file (steady clock, seconds)
  Date mtime;
  std::int64_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t committed = 0;
  // When the unterminated last line (from `committed` on) is already too long to be read: the end
  // of what is known of it. An append resumes there, looking only for the line's end.
  std::int64_t longTailTo = 0;
  // Hashes of the first bytes of the file and of the bytes just before `committed`.
  EventKey headHash;
  EventKey beforeEndHash;
  slp::NameTable names;
  std::vector<slp::Segment> segments;
  std::unique_ptr<slp::Segment> tail;  // the unterminated last line's records; null when none
  std::unique_ptr<CodexPart> codex;    // Codex files only
  std::unique_ptr<Growth> growth;

  // Records are numbered in file order: segment 0's first is 0, segment k's (k > 0) is
  // laterStarts[k - 1], the tail's first is tailFirst.
  std::vector<std::uint32_t> laterStarts;
  std::uint32_t tailFirst = 0;

  static constexpr std::uint32_t kTail = 0xfffffffeu;  // segment number of the tail

  std::string_view sessionID() const { return std::string_view(path).substr(stemFrom, stemLength); }
  void setPath(std::string text, bool keepWholeAsSession = false) {
    path = std::move(text);
    const auto slash = path.find_last_of('/');
    const std::size_t from = keepWholeAsSession || slash == std::string::npos ? 0 : slash + 1;
    std::size_t to = path.size();
    if (!keepWholeAsSession) {
      const auto dot = path.find_last_of('.');
      if (dot != std::string::npos && dot > from) to = dot;
    }
    stemFrom = static_cast<std::uint32_t>(from);
    stemLength = static_cast<std::uint32_t>(to - from);
  }

  const slp::Segment& segment(std::uint32_t n) const { return n == kTail ? *tail : segments[n]; }
  slp::Segment& segment(std::uint32_t n) { return n == kTail ? *tail : segments[n]; }
  std::uint32_t first(std::uint32_t segment) const {
    if (segment == kTail) return tailFirst;
    return segment == 0 ? 0 : laterStarts[segment - 1];
  }
  void renumber() {
    laterStarts.clear();
    std::uint32_t next = 0;
    for (std::size_t k = 0; k < segments.size(); ++k) {
      if (k > 0) laterStarts.push_back(next);
      next += static_cast<std::uint32_t>(segments[k].size());
    }
    tailFirst = next;
  }
  // The segment and index of a record number.
  std::pair<std::uint32_t, std::uint32_t> locate(std::uint32_t ordinal) const {
    if (ordinal >= tailFirst) return {kTail, ordinal - tailFirst};
    const auto k = static_cast<std::uint32_t>(
        std::upper_bound(laterStarts.begin(), laterStarts.end(), ordinal) - laterStarts.begin());
    return {k, ordinal - first(k)};
  }
  EventKey key(std::uint32_t ordinal) const {
    const auto [k, i] = locate(ordinal);
    return segment(k).key(i);
  }
  // Whether a segment let its records go.
  bool anyReleased() const {
    return std::any_of(segments.begin(), segments.end(), [](const slp::Segment& s) { return s.released; });
  }

  std::size_t recordCount() const { return tailFirst + (tail ? tail->records.size() : 0); }
  template <typename Fn>
  void forEachSegment(Fn&& fn) const {
    for (const auto& s : segments) fn(s);
    if (tail) fn(*tail);
  }
  template <typename Fn>
  void forEachSegment(Fn&& fn) {
    for (auto& s : segments) fn(s);
    if (tail) fn(*tail);
  }
  const std::optional<LimitSnapshot>& limits() const {
    static const std::optional<LimitSnapshot> none;
    return codex ? codex->limits : none;
  }
  // The process-wide copy of a name, for the events handed out.
  std::optional<SharedName> sharedName(std::uint32_t id) const {
    if (id == 0) return std::nullopt;
    return SharedName::ofInterned(names.shared(id));
  }
  // The estimated cost of a record of a segment.
  double cost(const slp::Segment& s, const slp::Record& r, PriceCache& prices) const {
    const slp::Counts c = s.counts(r);
    return TokenUsageAnalytics::cost(TokenTally{c.input, c.output, c.cacheRead, c.cacheWrite, 1},
                                     prices.of(names.shared(r.model)));
  }
};

using Files = std::vector<std::shared_ptr<CachedFile>>;

}  // namespace meterly::LogScan
