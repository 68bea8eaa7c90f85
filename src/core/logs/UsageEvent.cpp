#include "core/logs/UsageEvent.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <unordered_set>

namespace meterly {

namespace {

// The high and low halves of a 64 × 64-bit product, folded.
std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

constexpr std::uint64_t kPrime1 = 0xa0761d6478bd642full;
constexpr std::uint64_t kPrime2 = 0xe7037ed1a0b428dbull;
constexpr std::uint64_t kPrime3 = 0x8ebc6af09c88c6e3ull;
constexpr std::uint64_t kPrime4 = 0x589965cc75374cc3ull;

}  // namespace

EventKey::EventKey(std::string_view text) {
  // Two lanes with different constants over 8-byte words, each word folded in by a wide multiply.
  std::uint64_t a = kPrime1 ^ text.size();
  std::uint64_t b = kPrime2 ^ (text.size() * kPrime3);
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    a = fold(a ^ word, kPrime3);
    b = fold(b ^ word, kPrime4);
  }
  std::uint64_t last = 0;
  if (i < text.size()) std::memcpy(&last, text.data() + i, text.size() - i);
  last ^= static_cast<std::uint64_t>(text.size() - i) << 56;
  a = fold(a ^ last, kPrime3);
  b = fold(b ^ last, kPrime4);
  low = fold(a ^ kPrime2, b ^ kPrime1);
  high = fold(b ^ kPrime3, a ^ kPrime4);
  if (low == 0 && high == 0) low = 1;  // all zero is never a key
}

std::ostream& operator<<(std::ostream& out, const EventKey& key) {
  const auto flags = out.flags();
  out << std::hex << key.high << ':' << key.low;
  out.flags(flags);
  return out;
}

SharedName::SharedName(std::string_view text) : text_(intern(text)) {}

const std::string* SharedName::intern(std::string_view text) {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Names = std::unordered_set<std::string, Hash, std::equal_to<>>;
  static std::mutex mutex;
  static auto* names = new Names();  // never freed: events anywhere may point into it
  std::lock_guard lock(mutex);
  auto it = names->find(text);
  if (it == names->end()) it = names->emplace(text).first;
  return &*it;
}

std::ostream& operator<<(std::ostream& out, const SharedName& name) { return out << name.str(); }

}  // namespace meterly
