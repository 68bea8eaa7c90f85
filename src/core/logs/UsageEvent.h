#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/Date.h"
#include "core/model/TokenTally.h"

namespace meterly {

// A de-duplication key kept as a 128-bit hash of its text: lists of hundreds of thousands of
// events hold no key text, and two different texts share a hash with odds of about n²/2¹²⁹.
struct EventKey {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  EventKey() = default;
  EventKey(std::uint64_t lowBits, std::uint64_t highBits) : low(lowBits), high(highBits) {}
  // The key of a text.
  EventKey(std::string_view text);  // NOLINT(google-explicit-constructor)
  EventKey(const std::string& text) : EventKey(std::string_view(text)) {}
  EventKey(const char* text) : EventKey(std::string_view(text)) {}

  bool operator==(const EventKey&) const = default;

  // The bits that de-duplication compares: the low half and the high half's low 32 bits, the high
  // half's upper bits zero. Two keys are the same key when these are (odds of about n²/2⁹⁷ for
  // different texts); a record that was let go keeps no more of its key.
  EventKey compared() const { return {low, high & 0xffffffffu}; }
};

std::ostream& operator<<(std::ostream& out, const EventKey& key);

// A short text (a model name) shared by every event that names it: the one copy is interned for
// the life of the process, and an event holds its address.
class SharedName {
 public:
  SharedName(std::string_view text);  // NOLINT(google-explicit-constructor)
  SharedName(const std::string& text) : SharedName(std::string_view(text)) {}
  SharedName(const char* text) : SharedName(std::string_view(text)) {}

  const std::string& str() const { return *text_; }
  operator std::string_view() const { return *text_; }  // NOLINT(google-explicit-constructor)

  // One copy per text: equal texts have the same address.
  bool operator==(const SharedName& other) const { return text_ == other.text_; }

  // The one copy of a text, kept for the life of the process; equal texts give the same address.
  static const std::string* intern(std::string_view text);
  // The name of a text interned already.
  static SharedName ofInterned(const std::string* text) { return SharedName(text); }
  // The address of the one copy.
  const std::string* interned() const { return text_; }

 private:
  explicit SharedName(const std::string* text) : text_(text) {}
  const std::string* text_;
};

std::ostream& operator<<(std::ostream& out, const SharedName& name);

// One token-usage record from a local log or a usage report.
//
// Lists of hundreds of thousands of events are built for the token reports, so an event takes
// 48 bytes: the date, the key's hash, the interned model name's address and the four counts as
// 32-bit numbers. Three flags ride in the low bits of the name's address (an interned text is
// 8-byte aligned): whether there is a key, whether the event stands for one request, and
// whether the counts are held apart. Counts outside 0 to 2³²−1, or a request count other than 0
// or 1, are held whole in a copy shared by the event's copies; either way the accessors give the
// values that were set.
class UsageEvent {
 public:
  UsageEvent() : counts_{} {}
  UsageEvent(Date date, const TokenTally& tally, std::optional<EventKey> key = std::nullopt,
             std::optional<SharedName> model = std::nullopt);
  UsageEvent(const UsageEvent& other) noexcept;
  UsageEvent& operator=(const UsageEvent& other) noexcept;
  ~UsageEvent();

  Date date() const { return date_; }
  TokenTally tally() const;
  // The de-duplication key.
  std::optional<EventKey> key() const;
  // The model identifier as reported.
  std::optional<SharedName> model() const;

  void setDate(Date date) { date_ = date; }
  void setTally(const TokenTally& tally);
  void setKey(std::optional<EventKey> key);
  void setModel(std::optional<SharedName> model);

  bool operator==(const UsageEvent& other) const;

 private:
  static constexpr std::uintptr_t kKeyed = 1;
  static constexpr std::uintptr_t kOneRequest = 2;
  static constexpr std::uintptr_t kApart = 4;  // the counts are in `apart_`
  static constexpr std::uintptr_t kFlags = kKeyed | kOneRequest | kApart;

  bool apart() const { return (modelAndFlags_ & kApart) != 0; }
  void copyCounts(const UsageEvent& other);
  void dropCounts();

  Date date_;
  EventKey key_;                      // all zero without a key
  std::uintptr_t modelAndFlags_ = 0;  // the interned name's address (0: none) | flags
  union {
    std::uint32_t counts_[4];  // input, output, cacheRead, cacheWrite
    std::shared_ptr<const TokenTally> apart_;
  };
};

}  // namespace meterly

template <>
struct std::hash<meterly::EventKey> {
  std::size_t operator()(const meterly::EventKey& key) const { return key.low ^ (key.high * 31); }
};
