#pragma once

// The scanner's cached parse of one log file. Not a public header: it exposes the parser's
// compact records.

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/logs/SessionLogParser.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/model/Date.h"

namespace meterly::LogScan {

namespace slp = SessionLogParser;

enum class Tool { claude, codex };

// The running state of the Codex parser between lines; names are ids of the file's table.
struct CodexState {
  std::uint32_t project = 0, model = 0, effort = 0;
  std::int64_t contextWindow = 0;
  std::int64_t prevUncached = 0, prevOutput = 0, prevCached = 0;
  std::optional<slp::PendingLimits> limits;
};

// The cached parse of one file. Records up to `committed` bytes (the end of the last complete
// line) are final; the unterminated last line, if any, is parsed into `tail` on a copy of the
// running state, so an append resumes from `committed` with the state found there.
struct CachedFile {
  Tool tool = Tool::claude;
  std::uint64_t version = 0;  // changes whenever the records change
  std::string rootKey;
  double lastAsked = 0;  // when a call last asked for this file (steady clock, seconds)
  Date mtime;
  std::int64_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t committed = 0;
  // Hashes of the first bytes of the file and of the bytes just before `committed`.
  EventKey headHash;
  EventKey beforeEndHash;
  std::string sessionID;
  std::uint32_t dirProject = 0;
  slp::NameTable names;
  std::vector<slp::Segment> segments;
  slp::Segment tail;
  CodexState state;                     // Codex: at `committed`
  std::optional<LimitSnapshot> limits;  // Codex: after the tail
  std::vector<ModelPricing> prices;     // by name id, for the tool's vendor; filled on use
  std::vector<std::optional<SharedName>> shared;  // by name id; filled by shareNames()
  // When the last parse appended to version `grewFrom` (0 otherwise): where its first new record
  // is (segment, index) and the tail it replaced.
  std::uint64_t grewFrom = 0;
  std::size_t newSegment = 0;
  std::size_t newIndex = 0;
  std::vector<slp::Record> formerTail;

  // Records are numbered in file order: segment k's first is starts[k], the tail's first is
  // starts.back().
  std::vector<std::uint32_t> starts{0};

  static constexpr std::uint32_t kTail = 0xfffffffeu;  // segment number of the tail
  slp::Segment& segment(std::uint32_t n) { return n == kTail ? tail : segments[n]; }
  std::uint32_t first(std::uint32_t segment) const {
    return segment == kTail ? starts.back() : starts[segment];
  }
  void renumber() {
    starts.assign(1, 0);
    for (const auto& s : segments) starts.push_back(starts.back() + static_cast<std::uint32_t>(s.records.size()));
  }
  // The segment and index of a record number.
  std::pair<std::uint32_t, std::uint32_t> locate(std::uint32_t ordinal) const {
    if (ordinal >= starts.back()) return {kTail, ordinal - starts.back()};
    const auto k = static_cast<std::uint32_t>(std::upper_bound(starts.begin(), starts.end(), ordinal) - starts.begin() - 1);
    return {k, ordinal - starts[k]};
  }
  slp::Record& record(std::uint32_t ordinal) {
    const auto [k, i] = locate(ordinal);
    return segment(k).records[i];
  }
  EventKey key(std::uint32_t ordinal) {
    const auto [k, i] = locate(ordinal);
    return segment(k).records[i].key();
  }

  std::size_t recordCount() const {
    std::size_t n = tail.records.size();
    for (const auto& s : segments) n += s.records.size();
    return n;
  }
  template <typename Fn>
  void forEachSegment(Fn&& fn) const {
    for (const auto& s : segments) fn(s);
    fn(tail);
  }
  template <typename Fn>
  void forEachSegment(Fn&& fn) {
    for (auto& s : segments) fn(s);
    fn(tail);
  }
  // The process-wide copies of the file's names, for the events handed out.
  void shareNames() {
    while (shared.size() < names.size()) {
      const auto id = static_cast<std::uint32_t>(shared.size());
      shared.push_back(id == 0 ? std::nullopt : std::optional<SharedName>(names.text(id)));
    }
  }
  const ModelPricing& price(std::uint32_t model, Vendor vendor) {
    while (prices.size() < names.size()) {
      const auto id = static_cast<std::uint32_t>(prices.size());
      prices.push_back(TokenUsageAnalytics::pricing(
          id == 0 ? std::nullopt : std::optional<std::string_view>(names.text(id)), vendor));
    }
    return prices[model];
  }
};

using Files = std::vector<std::shared_ptr<CachedFile>>;

}  // namespace meterly::LogScan
