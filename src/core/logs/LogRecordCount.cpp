#include "core/logs/LogRecordCount.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace meterly::LogScan {

namespace {

constexpr std::size_t kAhead = 16;  // the set is far larger than the caches
// Small logs hold fewer records than that: the first keys of the logs a few places ahead are
// fetched too.
constexpr std::size_t kFilesAhead = 4;

// How many keys the files hold, released records' included.
std::size_t keyCount(const Files& files) {
  std::size_t keyed = 0;
  for (const auto& f : files) {
    f->forEachSegment([&](const slp::Segment& s) {
      if (s.released) {
        if (s.releasedKeyed.empty()) keyed += s.releasedKeys.size();
        keyed += static_cast<std::size_t>(std::count(s.releasedKeyed.begin(), s.releasedKeyed.end(), true));
        return;
      }
      keyed += static_cast<std::size_t>(std::count_if(s.records.begin(), s.records.end(),
                                                      [](const slp::Record& r) { return r.hasKey(); }));
    });
  }
  return keyed;
}

// Whether the only change between the passes is that one file grew, with the same files in the
// same order.
bool onlyOneGrew(const Files& files, const FileVersions& before, const FileVersions& now) {
  if (before.size() != now.size() || before.empty()) return false;
  std::size_t grown = 0;
  for (std::size_t n = 0; n < now.size(); ++n) {
    if (before[n].first != now[n].first) return false;
    if (before[n].second == now[n].second) continue;
    if (!files[n]->growth || files[n]->growth->from != before[n].second || ++grown > 1) return false;
  }
  return true;
}

// Decides again for the records of one file that grew: the tail its append replaced loses its
// keys, the new records take the keys they hold first, from later files too.
class AppendCount {
 public:
  AppendCount(KeySet& seen, const Files& files, std::uint32_t n)
      : seen_(seen), files_(files), n_(n), file_(*files[n]), growth_(*file_.growth) {}

  bool run() {
    if (!newRecordsFit()) return false;
    // The first record number the append gave out; the replaced tail was numbered from there.
    firstNew_ = file_.segments.empty() ? 0
                                       : file_.first(static_cast<std::uint32_t>(growth_.newSegment)) +
                                             static_cast<std::uint32_t>(growth_.newIndex);
    if (!forgetFormerTail()) return false;
    for (std::size_t k = growth_.newSegment; k < file_.segments.size(); ++k) {
      countFrom(static_cast<std::uint32_t>(k), k == growth_.newSegment ? growth_.newIndex : 0);
    }
    if (file_.tail) countFrom(CachedFile::kTail, 0);
    if (!orphans_.empty()) return false;
    for (const auto& [f, segment] : touched_) updateTotals(files_[f]->segment(segment));
    return true;
  }

 private:
  EventKey keyOf(std::uint32_t file, std::uint32_t ordinal) const { return files_[file]->key(ordinal); }

  // Whether the new records can be counted here: none was let go before any summary counted it
  // (a list or the statistics read the append: only counting afresh reads their keys), and the
  // set has room for their keys.
  bool newRecordsFit() const {
    for (std::size_t k = growth_.newSegment; k < file_.segments.size(); ++k) {
      const slp::Segment& s = file_.segments[k];
      if (s.released && s.size() > (k == growth_.newSegment ? growth_.newIndex : 0)) return false;
    }
    std::size_t added = file_.tail ? file_.tail->records.size() : 0;
    for (std::size_t k = growth_.newSegment; k < file_.segments.size(); ++k) {
      added += file_.segments[k].records.size();
    }
    return seen_.hasRoom(added);
  }

  // The replaced tail's counted keys lose their first record; each must be found again among the
  // new records, or a later file may now hold the first one.
  bool forgetFormerTail() {
    // Until they are erased, the set's records of this file from firstNew on are the former tail.
    const auto formerKey = [this](std::uint32_t f, std::uint32_t ordinal) {
      if (f != n_ || ordinal < firstNew_) return keyOf(f, ordinal);
      return growth_.formerTail[ordinal - firstNew_].key();
    };
    for (std::uint32_t i = 0; i < growth_.formerTail.size(); ++i) {
      const auto& r = growth_.formerTail[i];
      if (!r.hasKey() || !r.counted) continue;
      KeySet::Slot* slot = seen_.find(r.key(), formerKey);
      if (!slot || slot->file != n_ || slot->ordinal != firstNew_ + i) return false;
      KeySet::erase(*slot);
      orphans_.push_back(r.key());
    }
    return true;
  }

  // Decides for the records of a segment from `from` on.
  void countFrom(std::uint32_t segment, std::size_t from) {
    const auto keys = [this](std::uint32_t f, std::uint32_t ordinal) { return keyOf(f, ordinal); };
    slp::Segment& s = file_.segment(segment);
    for (std::size_t i = from; i < s.records.size(); ++i) {
      auto& r = s.records[i];
      if (!r.hasKey()) {
        r.counted = true;
        continue;
      }
      const std::uint32_t here = file_.first(segment) + static_cast<std::uint32_t>(i);
      KeySet::Slot* slot = seen_.find(r.key(), keys);
      if (!slot) {
        seen_.insert(r.key(), n_, here, keys);
        r.counted = true;
        const auto orphan = std::find(orphans_.begin(), orphans_.end(), r.key());
        if (orphan != orphans_.end()) orphans_.erase(orphan);
      } else if (slot->file <= n_) {
        r.counted = false;
      } else {
        takeFromLater(*slot, here);
        r.counted = true;
      }
    }
    updateTotals(s);
  }

  // A later file held the first record of this key until now: the record `here` holds it now.
  void takeFromLater(KeySet::Slot& slot, std::uint32_t here) {
    CachedFile& later = *files_[slot.file];
    const auto [segmentOfLater, index] = later.locate(slot.ordinal);
    slp::Segment& held = later.segment(segmentOfLater);
    if (!held.released) {
      held.records[index].counted = false;
      touched_.emplace_back(slot.file, segmentOfLater);
    }
    slot.file = n_;
    slot.ordinal = here;
  }

  KeySet& seen_;
  const Files& files_;
  std::uint32_t n_;
  CachedFile& file_;
  const Growth& growth_;
  std::uint32_t firstNew_ = 0;
  std::vector<EventKey> orphans_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> touched_;  // (file, segment) to total again
};

}  // namespace

void updateTotals(slp::Segment& s) {
  slp::SegmentTotals t;
  t.minDate = std::numeric_limits<double>::infinity();
  t.maxDate = -std::numeric_limits<double>::infinity();
  t.latest = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < s.records.size(); ++i) {
    const auto& r = s.records[i];
    if (!(t.latest >= r.date)) t.latest = std::isnan(t.latest) ? t.latest : r.date;  // NaN stays
    if (!r.counted) continue;
    t.minDate = std::min(t.minDate, r.date);
    t.maxDate = std::max(t.maxDate, r.date);
    t.all.add(s.counts(r));
  }
  s.totals = std::move(t);
}

void countAll(KeySet& seen, const Files& files) {
  seen.reset(keyCount(files));
  const auto keyOf = [&files](std::uint32_t file, std::uint32_t ordinal) { return files[file]->key(ordinal); };
  const auto prefetchFile = [&](std::size_t n) {
    if (n >= files.size() || files[n]->segments.empty()) return;
    const slp::Segment& s = files[n]->segments.front();
    if (s.released) return;
    for (std::size_t i = 0; i < std::min(kAhead, s.records.size()); ++i) {
      if (s.records[i].hasKey()) seen.prefetch(s.records[i].key());
    }
  };
  for (std::uint32_t n = 0; n < files.size(); ++n) {
    CachedFile& file = *files[n];
    prefetchFile(n + kFilesAhead);
    const auto count = [&](slp::Segment& s, std::uint32_t first) {
      if (s.released) {
        // Its records count for nothing in any window now, but their keys still come first.
        for (std::uint32_t i = 0; i < s.releasedCount; ++i) {
          if (s.hasKey(i)) seen.insert(s.key(i), n, first + i, keyOf);
        }
        return;
      }
      for (std::size_t i = 0; i < s.records.size(); ++i) {
        if (i + kAhead < s.records.size() && s.records[i + kAhead].hasKey()) {
          seen.prefetch(s.records[i + kAhead].key());
        }
        auto& r = s.records[i];
        r.counted = !r.hasKey() ||
                    seen.insert(r.key(), n, first + static_cast<std::uint32_t>(i), keyOf);
      }
      updateTotals(s);
    };
    for (std::uint32_t k = 0; k < file.segments.size(); ++k) count(file.segments[k], file.first(k));
    if (file.tail) count(*file.tail, file.tailFirst);
  }
}

bool countAppended(KeySet& seen, const Files& files, const FileVersions& before,
                   const FileVersions& now) {
  if (!onlyOneGrew(files, before, now)) return false;
  for (std::uint32_t n = 0; n < files.size(); ++n) {
    if (before[n].second == now[n].second) continue;
    if (!AppendCount(seen, files, n).run()) return false;
  }
  return true;
}

}  // namespace meterly::LogScan
