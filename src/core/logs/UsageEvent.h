#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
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

 private:
  explicit SharedName(const std::string* text) : text_(text) {}
  const std::string* text_;
};

std::ostream& operator<<(std::ostream& out, const SharedName& name);

// One token-usage record from a local log or a usage report.
struct UsageEvent {
  Date date;
  TokenTally tally;
  std::optional<EventKey> key;      // de-duplication key
  std::optional<SharedName> model;  // model identifier as reported

  bool operator==(const UsageEvent&) const = default;
};

}  // namespace meterly

template <>
struct std::hash<meterly::EventKey> {
  std::size_t operator()(const meterly::EventKey& key) const { return key.low ^ (key.high * 31); }
};
