/*
 * Implements the compact event record: a two-lane 128-bit hash turns key text into an EventKey, a
 * locked process-wide set gives each model name one address, and UsageEvent packs that address
 * with three flag bits. Its counts live either in place as four 32-bit numbers or in a shared
 * TokenTally. copyCounts and dropCounts read kApart to know which union member is alive, so the
 * flags must be copied before the counts are.
 */
#include "core/logs/UsageEvent.h"

#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <ostream>
#include <unordered_set>

namespace meterly {

namespace {

// The high and low halves of a 64 × 64-bit product, folded.
std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
  // unsigned __int128 is a compiler extension, and the __extension__ marker keeps pedantic builds
  // quiet; folding both halves keeps the product's high bits, which a 64-bit multiply would lose.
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
  // Whole 8-byte words are read with memcpy, so the text needs no alignment; a 20-byte text gives
  // two words here and a 4-byte tail below.
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    a = fold(a ^ word, kPrime3);
    b = fold(b ^ word, kPrime4);
  }
  std::uint64_t last = 0;
  if (i < text.size()) std::memcpy(&last, text.data() + i, text.size() - i);
  // The tail's length goes into the top byte, so tails that differ only by trailing zero bytes
  // still fold differently; an empty or word-multiple text folds a zero tail of length 0.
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
  // The transparent hash and std::equal_to<> let find take the string_view without building a
  // string; unordered_set nodes keep their addresses through rehashing, so returned pointers stay
  // valid as the set grows.
  auto it = names->find(text);
  if (it == names->end()) it = names->emplace(text).first;
  return &*it;
}

std::ostream& operator<<(std::ostream& out, const SharedName& name) { return out << name.str(); }

static_assert(alignof(std::string) >= 8, "UsageEvent keeps three flags in a name's address");
static_assert(sizeof(UsageEvent) == 48);

UsageEvent::UsageEvent(Date date, const TokenTally& tally, std::optional<EventKey> key,
                       std::optional<SharedName> model)
    : date_(date), counts_{} {
  setTally(tally);
  setKey(key);
  setModel(model);
}

UsageEvent::UsageEvent(const UsageEvent& other) noexcept
    : date_(other.date_), key_(other.key_), modelAndFlags_(other.modelAndFlags_) {
  copyCounts(other);
}

UsageEvent& UsageEvent::operator=(const UsageEvent& other) noexcept {
  if (this == &other) return *this;
  // Dropping first releases this event's shared copy while kApart still describes it; the self
  // check above is needed because this step would otherwise destroy the copy about to be read.
  dropCounts();
  date_ = other.date_;
  key_ = other.key_;
  modelAndFlags_ = other.modelAndFlags_;
  copyCounts(other);
  return *this;
}

UsageEvent::~UsageEvent() { dropCounts(); }

// Takes the other's counts; the flags have been copied already.
void UsageEvent::copyCounts(const UsageEvent& other) {
  if (apart()) {
    new (&apart_) std::shared_ptr<const TokenTally>(other.apart_);
  } else {
    std::memcpy(counts_, other.counts_, sizeof counts_);
  }
}

// Lets go of counts held apart; the counts are then in place (zero) again.
void UsageEvent::dropCounts() {
  if (!apart()) return;
  apart_.~shared_ptr();
  modelAndFlags_ &= ~kApart;
  std::memset(counts_, 0, sizeof counts_);
}

TokenTally UsageEvent::tally() const {
  if (apart()) return *apart_;
  return TokenTally{counts_[0], counts_[1], counts_[2], counts_[3],
                    (modelAndFlags_ & kOneRequest) != 0 ? 1 : 0};
}

void UsageEvent::setTally(const TokenTally& tally) {
  dropCounts();
  modelAndFlags_ &= ~kOneRequest;
  const auto fits = [](std::int64_t count) {
    return count >= 0 && count <= std::numeric_limits<std::uint32_t>::max();
  };
  // Example: input 5,000,000,000 or requests 2 fail this test and the whole tally goes to a shared
  // copy; input 5 with requests 1 stays in place with kOneRequest set.
  if (fits(tally.input) && fits(tally.output) && fits(tally.cacheRead) && fits(tally.cacheWrite) &&
      (tally.requests == 0 || tally.requests == 1)) {
    counts_[0] = static_cast<std::uint32_t>(tally.input);
    counts_[1] = static_cast<std::uint32_t>(tally.output);
    counts_[2] = static_cast<std::uint32_t>(tally.cacheRead);
    counts_[3] = static_cast<std::uint32_t>(tally.cacheWrite);
    if (tally.requests == 1) modelAndFlags_ |= kOneRequest;
  } else {
    new (&apart_) std::shared_ptr<const TokenTally>(std::make_shared<const TokenTally>(tally));
    modelAndFlags_ |= kApart;
  }
}

std::optional<EventKey> UsageEvent::key() const {
  if ((modelAndFlags_ & kKeyed) == 0) return std::nullopt;
  return key_;
}

void UsageEvent::setKey(std::optional<EventKey> key) {
  key_ = key.value_or(EventKey());
  // An absent key is stored as all zero, but the kKeyed flag, not the zero value, tells key()
  // whether one was set.
  modelAndFlags_ = key ? modelAndFlags_ | kKeyed : modelAndFlags_ & ~kKeyed;
}

std::optional<SharedName> UsageEvent::model() const {
  const std::uintptr_t address = modelAndFlags_ & ~kFlags;
  if (address == 0) return std::nullopt;
  return SharedName::ofInterned(reinterpret_cast<const std::string*>(address));
}

void UsageEvent::setModel(std::optional<SharedName> model) {
  const std::uintptr_t address = model ? reinterpret_cast<std::uintptr_t>(model->interned()) : 0;
  // The interned address has its low three bits clear (see the alignment assertion), so OR-ing the
  // old flags back in leaves it intact.
  modelAndFlags_ = address | (modelAndFlags_ & kFlags);
}

bool UsageEvent::operator==(const UsageEvent& other) const {
  // Comparison goes through the accessors, so events match on their values whichever way the
  // counts are held, and on the full key rather than compared().
  return date_ == other.date_ && key() == other.key() && model() == other.model() &&
         tally() == other.tally();
}

}  // namespace meterly
