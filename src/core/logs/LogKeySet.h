#pragma once

// The scanner's set of de-duplication keys. Not a public header.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/logs/UsageEvent.h"
#include "platform/MemoryAdvice.h"

namespace meterly::LogScan {

// An open-addressing set of de-duplication keys, each with the record that holds its first
// occurrence (its file's place in the gathered list and its number in the file). A slot keeps 32
// bits of the key's high half (a tag that spares reading most records); the key's low half is
// read through that record. Two keys are the same key when those 96 bits are, so records that
// were let go keep no more of their keys. The table is sized to the keys, not to a power of two,
// and kept between passes, in memory mapped for it alone.
class KeySet {
 public:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t file;
    std::uint32_t ordinal;
  };
  static constexpr std::uint32_t kEmpty = 0xffffffffu;
  static constexpr std::uint32_t kErased = 0xfffffffeu;

  // Empties the set for `expected` keys: filled to about 60 %, with room for a sixth more keys
  // before hasRoom says no.
  void reset(std::size_t expected) {
    const std::size_t want = 64 + expected * 10 / 6;
    const std::size_t least = 64 + expected * 10 / 7;
    if (slots_.size() < least || slots_.size() > 8 * want) {
      Slots().swap(slots_);
      slots_.reserve(want);
      slots_.resize(want);
    }
    std::fill(slots_.begin(), slots_.end(), Slot{0, kEmpty, 0});
    used_ = 0;
  }
  // Whether `more` keys still fit without crowding the table.
  bool hasRoom(std::size_t more) const { return (used_ + more) * 10 <= slots_.size() * 7; }
  void prefetch(const EventKey& key) const { __builtin_prefetch(&slots_[home(key)]); }

  // The slot of the key, or nullptr. keyOf(file, ordinal) gives the key of a record.
  template <typename KeyOf>
  Slot* find(const EventKey& key, const KeyOf& keyOf) {
    const std::uint32_t tag = tagOf(key);
    for (std::size_t i = home(key);; i = next(i)) {
      Slot& s = slots_[i];
      if (s.file == kEmpty) return nullptr;
      if (s.file != kErased && s.tag == tag && keyOf(s.file, s.ordinal).low == key.low) return &s;
    }
  }
  // Adds the key with its first record; false (and nothing added) when it was there already.
  template <typename KeyOf>
  bool insert(const EventKey& key, std::uint32_t file, std::uint32_t ordinal, const KeyOf& keyOf) {
    const std::uint32_t tag = tagOf(key);
    Slot* free = nullptr;
    for (std::size_t i = home(key);; i = next(i)) {
      Slot& s = slots_[i];
      if (s.file == kEmpty) {
        if (!free) {
          free = &s;
          ++used_;
        }
        break;
      }
      if (s.file == kErased) {
        if (!free) free = &s;
        continue;
      }
      if (s.tag == tag && keyOf(s.file, s.ordinal).low == key.low) return false;
    }
    *free = Slot{tag, file, ordinal};
    return true;
  }
  static void erase(Slot& s) { s.file = kErased; }

 private:
  // The first slot to probe, from the high bits of the key's low half (spread over any size).
  std::size_t home(const EventKey& key) const {
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::size_t>((static_cast<Wide>(key.low) * slots_.size()) >> 64);
  }
  std::size_t next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
  static std::uint32_t tagOf(const EventKey& key) { return static_cast<std::uint32_t>(key.high); }

  using Slots = std::vector<Slot, MemoryAdvice::LargeAllocator<Slot>>;
  Slots slots_;
  std::size_t used_ = 0;
};

}  // namespace meterly::LogScan
