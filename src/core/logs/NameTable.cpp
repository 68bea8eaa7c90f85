/*
 * Maps short texts to small ids, one table per piece or file. The texts are held as process-wide
 * shared copies, so two tables holding the same text hold the same address.
 */
#include "core/logs/NameTable.h"

#include <functional>

#include "core/logs/UsageEvent.h"

namespace meterly::SessionLogParser {

NameTable::NameTable(const NameTable& other) {
  // Re-adding each address rebuilds the index once the copy reaches the index size, and leaves the
  // last hit at the last id.
  for (const std::string* text : other.texts_) add(text);
}

NameTable& NameTable::operator=(const NameTable& other) {
  if (this != &other) {
    NameTable copy(other);
    *this = std::move(copy);
  }
  return *this;
}

namespace {

// The process's copy of a text, through a small cache of this thread's recent texts: many small
// files name the same few models and projects, and the process-wide table takes a lock.
const std::string* sharedCopy(std::string_view text) {
  constexpr std::size_t kSlots = 64;
  thread_local const std::string* recent[kSlots] = {};
  // This is a direct-mapped cache: two texts hashing to one slot evict each other, and a miss asks
  // SharedName::intern and stores its answer in the slot.
  const std::size_t slot = std::hash<std::string_view>{}(text) % kSlots;
  const std::string* hit = recent[slot];
  if (hit != nullptr && *hit == text) return hit;
  return recent[slot] = SharedName::intern(text);
}

}  // namespace

std::uint32_t NameTable::intern(std::string_view text) {
  if (text.empty()) return 0;
  // Texts are compared by content here; the overload for shared copies compares by address.
  if (last_ != 0 && *texts_[last_ - 1] == text) return last_;
  if (index_) {
    if (const auto it = index_->find(text); it != index_->end()) return last_ = it->second;
  } else {
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      if (*texts_[i] == text) return last_ = static_cast<std::uint32_t>(i + 1);
    }
  }
  // Only a text new to this table reaches the shared table.
  return add(sharedCopy(text));
}

std::uint32_t NameTable::intern(const std::string* shared) {
  if (shared == nullptr || shared->empty()) return 0;
  if (last_ != 0 && texts_[last_ - 1] == shared) return last_;
  if (index_) {
    if (const auto it = index_->find(*shared); it != index_->end()) return last_ = it->second;
  } else {
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      if (texts_[i] == shared) return last_ = static_cast<std::uint32_t>(i + 1);
    }
  }
  return add(shared);
}

std::uint32_t NameTable::add(const std::string* shared) {
  if (texts_.empty()) texts_.reserve(8);  // a log names a few projects and models
  texts_.push_back(shared);
  last_ = static_cast<std::uint32_t>(texts_.size());
  if (index_) {
    index_->emplace(*shared, last_);
  } else if (texts_.size() >= kIndexFrom) {
    index_ = std::make_unique<std::unordered_map<std::string_view, std::uint32_t>>();
    // At the 16th text the index is built over all texts; from then on each add inserts one entry.
    for (std::size_t i = 0; i < texts_.size(); ++i) index_->emplace(*texts_[i], static_cast<std::uint32_t>(i + 1));
  }
  return last_;
}

std::optional<std::string> NameTable::optionalText(std::uint32_t id) const {
  // Unlike text(), an out-of-range id gives nothing instead of being read.
  if (id == 0 || id >= size()) return std::nullopt;
  return *texts_[id - 1];
}

}  // namespace meterly::SessionLogParser
