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
// occurrence (its file's place in the gathered list and its number in the file). A slot keeps
// half of the key's hash; the whole key is read through that record. Kept between passes.
class KeySet {
 public:
  struct Slot {
    std::uint64_t hash;
    std::uint32_t file;
    std::uint32_t ordinal;
  };
  static constexpr std::uint32_t kEmpty = 0xffffffffu;
  static constexpr std::uint32_t kErased = 0xfffffffeu;

  void reset(std::size_t expected) {
    std::size_t want = 64;
    while (want * 7 < expected * 10) want <<= 1;
    if (slots_.size() < want || slots_.size() > 8 * want) {
      std::vector<Slot>().swap(slots_);
      slots_.reserve(want);
      MemoryAdvice::preferHugePages(slots_.data(), want * sizeof(Slot));
      slots_.resize(want);
    }
    std::fill(slots_.begin(), slots_.end(), Slot{0, kEmpty, 0});
    mask_ = slots_.size() - 1;
    used_ = 0;
  }
  // Whether `more` keys still fit without crowding the table.
  bool hasRoom(std::size_t more) const { return (used_ + more) * 10 <= slots_.size() * 7; }
  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  // The slot of the key, or nullptr. keyOf(file, ordinal) gives the key of a record.
  template <typename KeyOf>
  Slot* find(const EventKey& key, const KeyOf& keyOf) {
    const std::uint64_t hash = key.low;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.file == kEmpty) return nullptr;
      if (s.file != kErased && s.hash == hash && keyOf(s.file, s.ordinal) == key) return &s;
    }
  }
  // Adds the key with its first record; false (and nothing added) when it was there already.
  template <typename KeyOf>
  bool insert(const EventKey& key, std::uint32_t file, std::uint32_t ordinal, const KeyOf& keyOf) {
    const std::uint64_t hash = key.low;
    Slot* free = nullptr;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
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
      if (s.hash == hash && keyOf(s.file, s.ordinal) == key) return false;
    }
    *free = Slot{hash, file, ordinal};
    return true;
  }
  static void erase(Slot& s) { s.file = kErased; }

 private:
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

}  // namespace meterly::LogScan
