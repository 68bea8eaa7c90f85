/*
 * Turns raw session-log lines into compact per-turn data. A NeedleSet scan first finds the lines
 * worth parsing. Extractor then parses each line with simdjson when the buffer has padding after
 * the line, and through the general Json reader when it does not. Both paths fill ClaudeLines or
 * CodexLines: Claude turns become Records in a Segment, and Codex lines become CodexLines plus
 * pending rate-limit text that materialize turns into a LimitSnapshot later. Names go through a
 * per-log NameTable of 1-based ids backed by process-wide shared strings, so a record holds small
 * integers instead of text. Segment packs counts into 32-bit fields, moves oversized ones to side
 * tables, and can later be released down to its keys, count and latest date.
 */
#include "core/logs/SessionLogParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Only x86 builds get the SSE2 and AVX2 kernels below; other targets fall back to the scalar
// search.
#define METERLY_X86 1
#endif

#include "base/OutsideText.h"
#include "core/logs/LocalLogScanner.h"
#include "core/util/DateUtil.h"

namespace meterly::SessionLogParser {

// ---------------------------------------------------------------------------------------------
// Names and keys

NameTable::NameTable(const NameTable& other) {
  // Each entry goes through add, so the copy rebuilds its own id order and index and shares no map
  // with `other`.
  for (const std::string* text : other.texts_) add(text);
}

// Copy-and-move: a throwing copy leaves *this untouched, and self-assignment is skipped.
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
  // A direct-mapped cache: a text has exactly one slot, and a new text whose hash lands there
  // evicts the old one. A miss always falls through to the locked table, so a collision only costs
  // time.
  constexpr std::size_t kSlots = 64;
  thread_local const std::string* recent[kSlots] = {};
  const std::size_t slot = std::hash<std::string_view>{}(text) % kSlots;
  const std::string* hit = recent[slot];
  // The pointer is compared by content, so a slot that another text now fills simply misses.
  if (hit != nullptr && *hit == text) return hit;
  return recent[slot] = SharedName::intern(text);
}

}  // namespace

// Ids are position + 1, so 0 can mean "no name", and the empty text always gets 0. The lookup
// order is: the last id returned, then the hash index once it exists, then a linear scan, and
// finally a new entry.
std::uint32_t NameTable::intern(std::string_view text) {
  if (text.empty()) return 0;
  // Consecutive lines usually repeat the same model or project, so the last hit is checked before
  // any search.
  if (last_ != 0 && *texts_[last_ - 1] == text) return last_;
  if (index_) {
    if (const auto it = index_->find(text); it != index_->end()) return last_ = it->second;
  } else {
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      if (*texts_[i] == text) return last_ = static_cast<std::uint32_t>(i + 1);
    }
  }
  // A new name is stored as the process-wide copy, never as the caller's view, because the
  // caller's buffer does not outlive the line.
  return add(sharedCopy(text));
}

// Same as the text overload, for a pointer already taken from the shared table; null or empty
// gives 0.
std::uint32_t NameTable::intern(const std::string* shared) {
  if (shared == nullptr || shared->empty()) return 0;
  if (last_ != 0 && texts_[last_ - 1] == shared) return last_;
  if (index_) {
    if (const auto it = index_->find(*shared); it != index_->end()) return last_ = it->second;
  } else {
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      // Without the index, entries are matched by pointer, not by content.
      if (texts_[i] == shared) return last_ = static_cast<std::uint32_t>(i + 1);
    }
  }
  return add(shared);
}

// The new id is the new size, for example 3 for the third name, and last_ moves to it so the next
// repeat returns at once.
std::uint32_t NameTable::add(const std::string* shared) {
  if (texts_.empty()) texts_.reserve(8);  // a log names a few projects and models
  texts_.push_back(shared);
  last_ = static_cast<std::uint32_t>(texts_.size());
  if (index_) {
    index_->emplace(*shared, last_);
  } else if (texts_.size() >= kIndexFrom) {
    index_ = std::make_unique<std::unordered_map<std::string_view, std::uint32_t>>();
    for (std::size_t i = 0; i < texts_.size(); ++i) index_->emplace(*texts_[i], static_cast<std::uint32_t>(i + 1));
  }
  return last_;
}

std::optional<std::string> NameTable::optionalText(std::uint32_t id) const {
  // Id 0 stands for no name and yields nullopt, as do ids the bound check rejects.
  if (id == 0 || id >= size()) return std::nullopt;
  return *texts_[id - 1];
}

// ---------------------------------------------------------------------------------------------
// Needle search

namespace {

// How common a byte is in JSON session logs, most common first; bytes not listed are rare.
// The search compares the two rarest bytes of each needle first.
int commonness(unsigned char c) {
  // Rank is read from the position in this string: for n listed bytes, the first gets n and the
  // last gets 1. Unlisted bytes get -1, which makes them the rarest of all and the best bytes to
  // filter on.
  static constexpr std::string_view kCommon = "\" e,:taoinsrl{}cdu0123456789.hm_p-/y\\bfgTvwkSx";
  const auto at = kCommon.find(static_cast<char>(c));
  return at == std::string_view::npos ? -1 : static_cast<int>(kCommon.size() - at);
}

}  // namespace

// Needles past kMax (4) are dropped. longest_ bounds how far the vector kernels may load past a
// position.
NeedleSet::NeedleSet(const std::string_view* needles, std::size_t count) : count_(std::min(count, kMax)) {
  for (std::size_t i = 0; i < count_; ++i) {
    const std::string_view n = needles[i];
    needles_[i] = n;
    longest_ = std::max(longest_, n.size());
    // A needle of one byte, or an empty one, filters on position 0 twice.
    if (n.size() < 2) {
      first_[i] = second_[i] = 0;
      continue;
    }
    // The rarest byte, then the rarest other byte (the farther one on a tie).
    std::size_t a = 0;
    // The strict < keeps the earliest byte among equally rare ones. For "\"usage\"", the 'g' at
    // index 4 ranks lowest, so a = 4.
    for (std::size_t k = 1; k < n.size(); ++k) {
      if (commonness(static_cast<unsigned char>(n[k])) < commonness(static_cast<unsigned char>(n[a]))) a = k;
    }
    std::size_t b = a == 0 ? 1 : 0;
    for (std::size_t k = 0; k < n.size(); ++k) {
      if (k == a) continue;
      const int ck = commonness(static_cast<unsigned char>(n[k]));
      const int cb = commonness(static_cast<unsigned char>(n[b]));
      const auto dist = [&](std::size_t x) { return x > a ? x - a : a - x; };
      // On a tie the farther byte wins, since two bytes far apart are less likely to match
      // together by chance than neighbours.
      if (ck < cb || (ck == cb && dist(k) > dist(b))) b = k;
    }
    first_[i] = a;
    second_[i] = b;
  }
}

// A friend struct, so the kernels can read NeedleSet's private positions without making them part
// of its interface.
struct NeedleSearch {
  // Whether a needle starts at p (p + its length within end).
  static const char* verify(const NeedleSet& s, const char* p, const char* end) {
    for (std::size_t i = 0; i < s.count_; ++i) {
      const auto& n = s.needles_[i];
      // Every needle is tried at p, and a needle that would run past end is skipped. The vector
      // kernels call this only for candidate positions.
      if (static_cast<std::size_t>(end - p) >= n.size() && std::memcmp(p, n.data(), n.size()) == 0) {
        return p;
      }
    }
    return nullptr;
  }

  // The reference search, also used for the tails the vector loops leave. It checks one byte
  // before the full memcmp and returns the first position where any needle matches.
  static const char* scalar(const NeedleSet& s, const char* p, const char* end) {
    for (; p < end; ++p) {
      for (std::size_t i = 0; i < s.count_; ++i) {
        const auto& n = s.needles_[i];
        if (static_cast<std::size_t>(end - p) >= n.size() && p[s.first_[i]] == n[s.first_[i]] &&
            std::memcmp(p, n.data(), n.size()) == 0) {
          return p;
        }
      }
    }
    return end;
  }

#if defined(METERLY_X86)
  // Bit j of mask is set when both chosen bytes of some needle match for a start at p + j, which
  // checks 16 starts per round. The loop bound keeps every load inside [p, end): the farthest load
  // ends at p + longest_ - 1 + 16.
  static const char* sse2(const NeedleSet& s, const char* p, const char* end) {
    __m128i a[kMaxNeedles], b[kMaxNeedles];
    for (std::size_t i = 0; i < s.count_; ++i) {
      a[i] = _mm_set1_epi8(s.needles_[i][s.first_[i]]);
      b[i] = _mm_set1_epi8(s.needles_[i][s.second_[i]]);
    }
    // Loads reach up to longest_ - 1 + 16 bytes past p.
    while (static_cast<std::size_t>(end - p) >= s.longest_ + 16) {
      unsigned mask = 0;
      for (std::size_t i = 0; i < s.count_; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s.first_[i]));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s.second_[i]));
        mask |= static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, a[i]), _mm_cmpeq_epi8(y, b[i]))));
      }
      // Candidates are verified from the lowest bit up, so the earliest start in the block wins. A
      // false candidate is cleared, and the next one is tried.
      while (mask != 0) {
        if (const char* hit = verify(s, p + __builtin_ctz(mask), end)) return hit;
        mask &= mask - 1;
      }
      // Every start in [p, p + 16) has now been ruled out, so the next block begins right after
      // it.
      p += 16;
    }
    // The last bytes, fewer than longest_ + 16, are searched byte by byte.
    return scalar(s, p, end);
  }

  // Only this function is compiled for AVX2. pick calls it only after the CPU reports AVX2
  // support, so the rest of the program can run on CPUs without it.
  __attribute__((target("avx2"))) static const char* avx2(const NeedleSet& s, const char* p,
                                                           const char* end) {
    __m256i a[kMaxNeedles], b[kMaxNeedles];
    for (std::size_t i = 0; i < s.count_; ++i) {
      a[i] = _mm256_set1_epi8(s.needles_[i][s.first_[i]]);
      b[i] = _mm256_set1_epi8(s.needles_[i][s.second_[i]]);
    }
    while (static_cast<std::size_t>(end - p) >= s.longest_ + 32) {
      unsigned mask = 0;
      for (std::size_t i = 0; i < s.count_; ++i) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s.first_[i]));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s.second_[i]));
        mask |= static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(x, a[i]), _mm256_cmpeq_epi8(y, b[i]))));
      }
      while (mask != 0) {
        if (const char* hit = verify(s, p + __builtin_ctz(mask), end)) return hit;
        mask &= mask - 1;
      }
      p += 32;
    }
    // The tail, fewer than longest_ + 32 bytes, goes to the 16-byte kernel and then to the scalar
    // one.
    return sse2(s, p, end);
  }
#endif

  static constexpr std::size_t kMaxNeedles = NeedleSet::kMax;
  using Kernel = const char* (*)(const NeedleSet&, const char*, const char*);

  // The widest kernel the running CPU supports, chosen at run time.
  static Kernel pick() {
#if defined(METERLY_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return &avx2;
    return &sse2;
#else
    return &scalar;
#endif
  }
};

const char* NeedleSet::find(const char* from, const char* end) const {
  // A function-local static, so the CPU check runs once, on the first search, and is shared by
  // every NeedleSet and thread.
  static const NeedleSearch::Kernel kernel = NeedleSearch::pick();
  // An empty or inverted range finds nothing and returns end without touching memory.
  if (from >= end) return end;
  return kernel(*this, from, end);
}

const NeedleSet& claudeNeedles() {
  static const NeedleSet set(kClaudeNeedles, std::size(kClaudeNeedles));
  return set;
}

const NeedleSet& codexNeedles() {
  static const NeedleSet set(kCodexNeedles, std::size(kCodexNeedles));
  return set;
}

const NeedleSet& assistantMarks() {
  static constexpr std::string_view kMarks[] = {"\"assistant\"", "\\u"};
  static const NeedleSet set(kMarks, std::size(kMarks));
  return set;
}

// ---------------------------------------------------------------------------------------------
// Texts and numbers

namespace {

// Space, and the ASCII controls tab, line feed, vertical tab, form feed and carriage return.
bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); }

// Length of a Unicode white-space or line-break character encoded at the start of s, or 0.
std::size_t leadingSpace(std::string_view s) {
  // Recognises only the listed two- and three-byte UTF-8 forms. A partial sequence at the end of
  // the text returns 0 rather than reading past it.
  if (s.empty()) return 0;
  const auto c0 = static_cast<unsigned char>(s[0]);
  if (isAsciiSpace(c0)) return 1;
  if (c0 == 0xc2 && s.size() >= 2) {
    const auto c1 = static_cast<unsigned char>(s[1]);
    return c1 == 0x85 || c1 == 0xa0 ? 2 : 0;
  }
  if (s.size() < 3) return 0;
  const auto c1 = static_cast<unsigned char>(s[1]);
  const auto c2 = static_cast<unsigned char>(s[2]);
  if (c0 == 0xe1 && c1 == 0x9a && c2 == 0x80) return 3;  // U+1680
  // A range of spaces plus three separators, all sharing the same two lead bytes.
  if (c0 == 0xe2 && c1 == 0x80 && (c2 <= 0x8a || c2 == 0xa8 || c2 == 0xa9 || c2 == 0xaf)) return 3;
  if (c0 == 0xe2 && c1 == 0x81 && c2 == 0x9f) return 3;  // U+205F
  if (c0 == 0xe3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
  return 0;
}

// A white-space character at the end, found by testing whether the last 2 or the last 3 bytes form
// one of leadingSpace's characters.
std::size_t trailingSpace(std::string_view s) {
  if (s.empty()) return 0;
  if (isAsciiSpace(static_cast<unsigned char>(s.back()))) return 1;
  for (std::size_t n : {std::size_t{2}, std::size_t{3}}) {
    if (s.size() >= n && leadingSpace(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

}  // namespace

// Strips Unicode white space from both ends; a text made only of white space becomes empty.
std::string_view trim(std::string_view text) {
  while (std::size_t n = leadingSpace(text)) text.remove_prefix(n);
  while (std::size_t n = trailingSpace(text)) text.remove_suffix(n);
  return text;
}

std::optional<std::string_view> lastPathComponent(std::string_view path) {
  path = trim(path);
  std::size_t end = path.size();
  while (end > 0) {
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    if (end == 0) break;
    std::size_t begin = end;
    while (begin > 0 && path[begin - 1] != '/' && path[begin - 1] != '\\') --begin;
    return path.substr(begin, end - begin);
  }
  return std::nullopt;
}

// Accepts only a text that is entirely one finite number. "12abc", "inf" and "nan" all give
// nullopt.
std::optional<double> textNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  // std::from_chars rejects a leading '+', so one is stripped here. A lone "+", "+-5" or "++5"
  // still fails.
  if (body.front() == '+') {
    body.remove_prefix(1);
    if (body.empty() || body.front() == '-' || body.front() == '+') return std::nullopt;
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || ptr != body.data() + body.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// A missing or NaN value counts as 0. Others are truncated toward zero and clamped to the int64
// range, so 3.9 gives 3, -3.9 gives -3, and 1e30 gives the int64 maximum.
std::int64_t countOf(std::optional<double> value) {
  if (!value || std::isnan(*value)) return 0;
  const double v = std::trunc(*value);
  // 2^63, the first double outside the int64 range. Casting a double at or beyond it would be
  // undefined, so it is clamped first.
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// On overflow the result sticks at the end of the range that b pushed toward, so INT64_MAX + 5
// stays INT64_MAX.
std::int64_t satAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

// Subtracting a negative b pushes upward, which is why b < 0 picks the maximum.
std::int64_t satSub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) {
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

namespace {

namespace dom = simdjson::dom;

// The loose readers on simdjson values: a text as is, a number or a boolean as its plain text.
bool looseText(dom::element value, std::string_view& out, std::string& scratch) {
  // Texts come back as they are, and numbers and booleans as text. Null, arrays and objects give
  // false.
  switch (value.type()) {
    case dom::element_type::STRING:
      return !value.get_string().get(out);
    case dom::element_type::INT64:
      // out points into scratch for numbers, so scratch must outlive every use of out. The callers
      // give each field its own scratch string while it is in use.
      scratch = std::to_string(value.get_int64().value_unsafe());
      out = scratch;
      return true;
    case dom::element_type::UINT64:
      scratch = std::to_string(value.get_uint64().value_unsafe());
      out = scratch;
      return true;
    case dom::element_type::DOUBLE:
      scratch = nlohmann::json(value.get_double().value_unsafe()).dump();
      out = scratch;
      return true;
    case dom::element_type::BOOL:
      // Booleans read as "1" and "0", matching looseNumber's 1.0 and 0.0.
      out = value.get_bool().value_unsafe() ? "1" : "0";
      return true;
    default:
      return false;
  }
}

// Counts may arrive as numbers, booleans or numeric texts. Non-finite doubles, and texts
// textNumber rejects, give nullopt, and asCount then turns that into 0.
std::optional<double> looseNumber(dom::element value) {
  switch (value.type()) {
    case dom::element_type::INT64:
      return static_cast<double>(value.get_int64().value_unsafe());
    case dom::element_type::UINT64:
      return static_cast<double>(value.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE: {
      const double d = value.get_double().value_unsafe();
      return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    case dom::element_type::BOOL:
      return value.get_bool().value_unsafe() ? 1.0 : 0.0;
    case dom::element_type::STRING:
      return textNumber(value.get_string().value_unsafe());
    default:
      return std::nullopt;
  }
}


// The first members of an object with the given names, in one pass.
template <std::size_t N>
void firstMembers(dom::object object, const std::string_view (&names)[N],
                  std::optional<dom::element> (&out)[N]) {
  // A single walk over the object fills every requested name. A name seen again is ignored, so the
  // first occurrence wins, and out must start empty.
  for (auto [k, v] : object) {
    for (std::size_t i = 0; i < N; ++i) {
      if (k == names[i]) {
        if (!out[i]) out[i] = v;
        break;
      }
    }
  }
}

// Null for a value that is absent or is not an object.
std::optional<dom::object> asObject(const std::optional<dom::element>& value) {
  dom::object object;
  if (!value || value->get_object().get(object)) return std::nullopt;
  return object;
}

// Loose: a number or boolean member is accepted as text too.
std::optional<std::string_view> asText(const std::optional<dom::element>& value, std::string& scratch) {
  std::string_view s;
  if (value && looseText(*value, s, scratch)) return s;
  return std::nullopt;
}

// Strict: only a JSON string counts, as used for timestamps and block types.
std::optional<std::string_view> asString(const std::optional<dom::element>& value) {
  if (value && value->type() == dom::element_type::STRING) return value->get_string().value_unsafe();
  return std::nullopt;
}

// An absent member counts as 0, and so does one that does not read as a number.
std::int64_t asCount(const std::optional<dom::element>& value) {
  return value ? countOf(looseNumber(*value)) : 0;
}

// Names from the logs are shown (model rows, tooltips, reports), so they are cleaned as they
// enter, like any outside text; real names are plain printable ASCII and pass untouched.
std::uint32_t internShown(NameTable& names, std::string_view text) {
  // The check is done on char, so bytes of 0x80 and up fail it along with controls. Those names go
  // through cleanOutsideText before they are interned.
  const bool plain = std::all_of(text.begin(), text.end(),
                                 [](char c) { return c >= 0x20 && c < 0x7f; });
  return plain ? names.intern(text) : names.intern(cleanOutsideText(text));
}

// A name that is empty after trimming gets id 0 and is never stored.
std::uint32_t internTrimmed(NameTable& names, std::string_view text) {
  const std::string_view t = trim(text);
  return t.empty() ? 0 : internShown(names, t);
}

// Only the last path component is kept as the project name, and a path without one gives 0.
std::uint32_t internLastComponent(NameTable& names, std::string_view path) {
  const auto component = lastPathComponent(path);
  return component ? internShown(names, *component) : 0;
}

// Only the text side is folded, so `lower` must already be lowercase ASCII.
bool equalsLowerAscii(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Case-insensitive, so "Thinking" and "REDACTED_THINKING" also count.
bool isThinkingType(std::string_view type) {
  return equalsLowerAscii(type, "thinking") || equalsLowerAscii(type, "redacted_thinking");
}

// What the general JSON reader would make of a rate-limit object once written out as compact
// text: that reader keeps the last of repeated names, reads counts loosely and refuses
// documents that nest 130 levels or more.
std::optional<dom::element> lastMember(dom::element object, std::string_view name) {
  dom::object members;
  if (object.get_object().get(members)) return std::nullopt;
  std::optional<dom::element> found;
  // Unlike firstMembers, a repeated name overwrites the earlier one, so the last occurrence wins.
  for (auto [k, v] : members) {
    if (k == name) found = v;
  }
  return found;
}

// Each level down uses one unit of the budget. Starting from 129, any value nested 130 levels
// deep, counting the object itself, hits 0 and returns true.
bool nestsTooDeep(dom::element value, int levelsLeft) {
  if (levelsLeft <= 0) return true;
  switch (value.type()) {
    case dom::element_type::ARRAY:
      for (dom::element e : dom::array(value.get_array().value_unsafe())) {
        if (nestsTooDeep(e, levelsLeft - 1)) return true;
      }
      return false;
    case dom::element_type::OBJECT:
      for (auto [k, v] : dom::object(value.get_object().value_unsafe())) {
        if (nestsTooDeep(v, levelsLeft - 1)) return true;
      }
      return false;
    default:
      return false;
  }
}

// Which values the general reader would take as a count. A text counts only when textToDouble
// gives it a value.
bool readsAsNumber(dom::element value) {
  switch (value.type()) {
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::BOOL:
      return true;
    case dom::element_type::DOUBLE:
      return std::isfinite(value.get_double().value_unsafe());
    case dom::element_type::STRING:
      return textToDouble(value.get_string().value_unsafe()).has_value();
    default:
      return false;
  }
}

// Decides on the simdjson value whether the rate limits are kept; the Json path asks
// codexLocalWindows instead. A window qualifies when "primary" or "secondary" is an object whose
// last "used_percent" reads as a number.
bool hasUsableWindow(dom::element rateLimits) {
  if (nestsTooDeep(rateLimits, 129)) return false;
  for (const char* name : {"primary", "secondary"}) {
    const auto window = lastMember(rateLimits, name);
    if (!window || window->type() != dom::element_type::OBJECT) continue;
    const auto used = lastMember(*window, "used_percent");
    if (used && readsAsNumber(*used)) return true;
  }
  return false;
}

}  // namespace

// If this allocation fails, the error is dropped, and the first parse allocates instead.
Extractor::Extractor() {
  // Room for every line the shared parser takes; memory is touched only as lines need it.
  const auto error = parser_.allocate(kLongLine);
  (void)error;  // without room now the parser allocates on first use
}

// Lines longer than kLongLine get a second, lazily made parser, so the shared parser's buffers
// stay bounded. That parser lives until releaseLongParser drops it.
dom::parser* Extractor::parserFor(std::size_t length) {
  if (length <= kLongLine) return &parser_;
  if (!longParser_) longParser_ = std::make_unique<dom::parser>();
  return longParser_.get();
}

// Returns true only when the line became a Record in out.segment. Lines that are not assistant
// turns, lack a message, usage or valid ISO timestamp, or fail to parse give false and add
// nothing.
bool Extractor::claude(const char* text, std::size_t length, std::size_t capacity,
                       ClaudeLines& out) {
  // Only a line holding "assistant" (or an escape that could spell it) can be used.
  if (assistantMarks().find(text, text + length) == text + length) return false;
  // simdjson reads up to SIMDJSON_PADDING bytes past the line. When the caller's buffer has no
  // room for that, the line goes through the general Json reader and claudeObject instead.
  if (capacity < length + simdjson::SIMDJSON_PADDING) {
    auto json = parseJson(std::string_view(text, length));
    return json && claudeObject(*json, out);
  }
  dom::element doc;
  // false stops simdjson from copying the line: it parses the caller's bytes in place, which the
  // padding check above allows.
  if (parserFor(length)->parse(reinterpret_cast<const std::uint8_t*>(text), length, false).get(doc)) {
    return false;
  }
  static constexpr std::string_view kLine[] = {"type", "message", "timestamp", "requestId", "cwd"};
  std::optional<dom::element> line[std::size(kLine)];
  const auto top = asObject(doc);
  if (!top) return false;
  firstMembers(*top, kLine, line);
  std::string s1, s2, s3;
  // s1 is reused for the id and then the cwd, each time after the earlier view is no longer read.
  if (asText(line[0], s1) != "assistant") return false;
  const auto message = asObject(line[1]);
  if (!message) return false;
  static constexpr std::string_view kMessage[] = {"usage", "id", "model", "content"};
  std::optional<dom::element> fields[std::size(kMessage)];
  firstMembers(*message, kMessage, fields);
  const auto usage = asObject(fields[0]);
  if (!usage) return false;
  const auto timestamp = asString(line[2]);
  if (!timestamp) return false;
  const auto date = DateUtil::parseISO(*timestamp);
  if (!date) return false;
  static constexpr std::string_view kUsage[] = {"input_tokens", "output_tokens",
                                                "cache_read_input_tokens",
                                                "cache_creation_input_tokens"};
  std::optional<dom::element> counts[std::size(kUsage)];
  firstMembers(*usage, kUsage, counts);
  Segment& seg = out.segment;
  Record r;
  r.date = date->seconds;
  const Counts c{asCount(counts[0]), asCount(counts[1]), asCount(counts[2]), asCount(counts[3])};
  // The de-duplication key is "<message id>:<requestId>", with an empty part after the colon when
  // requestId is absent. A message without an id gets no key.
  if (auto id = asText(fields[1], s1)) {
    scratch_.assign(*id);
    scratch_ += ':';
    if (auto request = asText(line[3], s2)) scratch_ += *request;
    r.setKey(EventKey(scratch_));
  }
  if (auto model = asText(fields[2], s3)) r.model = internTrimmed(out.names, *model);
  // Marked as thinking only if every block is an object and at least one has a thinking type. A
  // single non-object block anywhere clears the flag, and an empty array leaves it false.
  if (fields[3] && fields[3]->type() == dom::element_type::ARRAY) {
    bool allObjects = true;
    bool thinking = false;
    const dom::array blocks = fields[3]->get_array().value_unsafe();
    for (dom::element block : blocks) {
      if (block.type() != dom::element_type::OBJECT) {
        allObjects = false;
        break;
      }
      if (thinking) continue;
      static constexpr std::string_view kBlock[] = {"type"};
      std::optional<dom::element> type[1];
      firstMembers(block.get_object().value_unsafe(), kBlock, type);
      if (auto t = asString(type[0])) thinking = isThinkingType(*t);
    }
    r.thinking = thinking && allObjects;
  }
  // The project id is masked to the bits Record keeps for it.
  if (auto cwd = asText(line[4], s1)) r.project = internLastComponent(out.names, *cwd) & Record::kProjectMask;
  seg.add(r, c);
  return true;
}

// Returns true for session_meta and turn_context lines and for token_count events with a valid
// timestamp. Every other line gives false and leaves out unchanged.
bool Extractor::codex(const char* text, std::size_t length, std::size_t capacity,
                      CodexLines& out) {
  // Same padding rule as claude. Codex lines have no pre-filter here, because forEachNeedleLine
  // with codexNeedles has already chosen them.
  if (capacity < length + simdjson::SIMDJSON_PADDING) {
    auto json = parseJson(std::string_view(text, length));
    return json && codexObject(*json, out);
  }
  dom::element doc;
  if (parserFor(length)->parse(reinterpret_cast<const std::uint8_t*>(text), length, false).get(doc)) {
    return false;
  }
  const auto top = asObject(doc);
  if (!top) return false;
  static constexpr std::string_view kLine[] = {"type", "payload", "timestamp"};
  std::optional<dom::element> line[std::size(kLine)];
  firstMembers(*top, kLine, line);
  std::string s1, s2, s3, s4;
  const auto lineType = asText(line[0], s1);
  const auto payload = asObject(line[1]);
  if (!payload) return false;
  static constexpr std::string_view kPayload[] = {"type", "info", "rate_limits", "cwd", "model",
                                                  "effort", "reasoning_effort"};
  std::optional<dom::element> fields[std::size(kPayload)];
  firstMembers(*payload, kPayload, fields);
  CodexLine l;
  // The context lines are told apart by the top-level "type", while counters are recognised by the
  // payload's "type" below.
  if (lineType == "session_meta" || lineType == "turn_context") {
    l.kind = lineType == "session_meta" ? CodexLine::Kind::sessionMeta : CodexLine::Kind::turnContext;
    if (auto cwd = asText(fields[3], s2)) l.project = internLastComponent(out.names, *cwd);
    if (auto model = asText(fields[4], s3)) l.model = internTrimmed(out.names, *model);
    if (l.kind == CodexLine::Kind::turnContext) {
      // "effort" takes precedence, and "reasoning_effort" is read only when it is absent. Session
      // meta lines carry no effort.
      auto effort = asText(fields[5], s4);
      if (!effort) effort = asText(fields[6], s4);
      if (effort) l.effort = internTrimmed(out.names, *effort);
    }
    out.lines.push_back(l);
    return true;
  }
  // Anything else with a payload object is not used.
  if (asText(fields[0], s2) != "token_count") return false;
  const auto timestamp = asString(line[2]);
  if (!timestamp) return false;
  const auto date = DateUtil::parseISO(*timestamp);
  if (!date) return false;
  l.kind = CodexLine::Kind::counter;
  l.date = date->seconds;
  if (const auto info = asObject(fields[1])) {
    l.hasInfo = true;
    static constexpr std::string_view kInfo[] = {"model_context_window", "total_token_usage",
                                                 "last_token_usage"};
    std::optional<dom::element> parts[std::size(kInfo)];
    firstMembers(*info, kInfo, parts);
    std::optional<double> window;
    if (parts[0]) window = looseNumber(*parts[0]);
    // A window that is absent, not a number, zero or negative is stored as 0.
    l.contextWindow = window && *window > 0 ? countOf(window) : 0;
    static constexpr std::string_view kTokens[] = {"input_tokens", "cached_input_tokens",
                                                   "output_tokens", "reasoning_output_tokens"};
    if (const auto total = asObject(parts[1])) {
      std::optional<dom::element> t[std::size(kTokens)];
      firstMembers(*total, kTokens, t);
      l.hasTotals = true;
      l.totalInput = asCount(t[0]);
      l.totalCached = asCount(t[1]);
      l.totalOutput = asCount(t[2]);
    }
    if (const auto last = asObject(parts[2])) {
      std::optional<dom::element> t[std::size(kTokens)];
      firstMembers(*last, kTokens, t);
      l.hasLast = true;
      l.lastInput = asCount(t[0]);
      l.lastCached = asCount(t[1]);
      l.lastOutput = asCount(t[2]);
      l.lastReasoning = asCount(t[3]);
    }
  }
  // Only the latest usable rate limits of the lines in out are kept: each one overwrites the date
  // and text. They are stored as compact JSON text and parsed again only in materialize.
  if (fields[2] && fields[2]->type() == dom::element_type::OBJECT && hasUsableWindow(*fields[2])) {
    if (!out.limits) out.limits.emplace();
    out.limits->date = l.date;
    out.limits->json = simdjson::minify(*fields[2]);
  }
  out.lines.push_back(l);
  return true;
}

namespace {

// Null unless the member exists and is an object.
const Json* objectAt(const Json& parent, std::string_view key) {
  const Json* value = member(parent, key);
  return value && value->is_object() ? value : nullptr;
}

}  // namespace

// The general-reader path for lines simdjson cannot take in place. It applies the same checks, key
// form, thinking rule and masking as claude, and out gets the same Record.
bool Extractor::claudeObject(const Json& object, ClaudeLines& out) {
  if (!object.is_object()) return false;
  if (str(object, "type") != "assistant") return false;
  const Json* message = objectAt(object, "message");
  if (!message) return false;
  const Json* usage = objectAt(*message, "usage");
  if (!usage) return false;
  const Json* timestamp = member(object, "timestamp");
  if (!timestamp || !timestamp->is_string()) return false;
  const auto date = DateUtil::parseISO(timestamp->get_ref<const std::string&>());
  if (!date) return false;
  Segment& seg = out.segment;
  Record r;
  r.date = date->seconds;
  const Counts c{countOf(num(*usage, "input_tokens")), countOf(num(*usage, "output_tokens")),
                 countOf(num(*usage, "cache_read_input_tokens")),
                 countOf(num(*usage, "cache_creation_input_tokens"))};
  if (auto id = str(*message, "id")) {
    // Same key form as claude: "<id>:" followed by requestId, or nothing when requestId is absent.
    const std::string key = *id + ":" + str(object, "requestId").value_or("");
    r.setKey(EventKey(key));
  }
  if (auto model = str(*message, "model")) r.model = internTrimmed(out.names, *model);
  if (const Json* content = member(*message, "content"); content && content->is_array()) {
    bool allObjects = true;
    bool thinking = false;
    for (const Json& block : *content) {
      if (!block.is_object()) {
        allObjects = false;
        break;
      }
      if (thinking) continue;
      if (const Json* type = member(block, "type"); type && type->is_string()) {
        thinking = isThinkingType(type->get_ref<const std::string&>());
      }
    }
    r.thinking = thinking && allObjects;
  }
  if (auto cwd = str(object, "cwd")) r.project = internLastComponent(out.names, *cwd) & Record::kProjectMask;
  seg.add(r, c);
  return true;
}

// Mirrors codex on the general reader. Here the rate limits are kept only when codexLocalWindows
// finds at least one window in them, and they are written back out with dump.
bool Extractor::codexObject(const Json& object, CodexLines& out) {
  if (!object.is_object()) return false;
  const auto lineType = str(object, "type");
  const Json* payload = objectAt(object, "payload");
  if (!payload) return false;
  CodexLine l;
  if (lineType == "session_meta" || lineType == "turn_context") {
    l.kind = lineType == "session_meta" ? CodexLine::Kind::sessionMeta : CodexLine::Kind::turnContext;
    if (auto cwd = str(*payload, "cwd")) l.project = internLastComponent(out.names, *cwd);
    if (auto model = str(*payload, "model")) l.model = internTrimmed(out.names, *model);
    if (l.kind == CodexLine::Kind::turnContext) {
      auto effort = str(*payload, "effort");
      if (!effort) effort = str(*payload, "reasoning_effort");
      if (effort) l.effort = internTrimmed(out.names, *effort);
    }
    out.lines.push_back(l);
    return true;
  }
  if (str(*payload, "type") != "token_count") return false;
  const Json* timestamp = member(object, "timestamp");
  if (!timestamp || !timestamp->is_string()) return false;
  const auto date = DateUtil::parseISO(timestamp->get_ref<const std::string&>());
  if (!date) return false;
  l.kind = CodexLine::Kind::counter;
  l.date = date->seconds;
  if (const Json* info = objectAt(*payload, "info")) {
    l.hasInfo = true;
    const auto window = num(*info, "model_context_window");
    l.contextWindow = window && *window > 0 ? countOf(window) : 0;
    if (const Json* total = objectAt(*info, "total_token_usage")) {
      l.hasTotals = true;
      l.totalInput = countOf(num(*total, "input_tokens"));
      l.totalCached = countOf(num(*total, "cached_input_tokens"));
      l.totalOutput = countOf(num(*total, "output_tokens"));
    }
    if (const Json* last = objectAt(*info, "last_token_usage")) {
      l.hasLast = true;
      l.lastInput = countOf(num(*last, "input_tokens"));
      l.lastCached = countOf(num(*last, "cached_input_tokens"));
      l.lastOutput = countOf(num(*last, "output_tokens"));
      l.lastReasoning = countOf(num(*last, "reasoning_output_tokens"));
    }
  }
  // A rate_limits member that is not an object, or has no usable window, is ignored, and the
  // counter line is still recorded.
  if (const Json* limits = objectAt(*payload, "rate_limits")) {
    if (!LocalLogScanner::codexLocalWindows(*limits, *date).empty()) {
      if (!out.limits) out.limits.emplace();
      out.limits->date = l.date;
      out.limits->json = limits->dump();
    }
  }
  out.lines.push_back(l);
  return true;
}

// Counts that all lie in [0, 0xffffffff] are stored inline. Otherwise the four go to wideCounts,
// and r.input holds their index there.
void Segment::add(Record r, const Counts& c) {
  constexpr std::int64_t kMax = 0xffffffff;
  const auto fits = [](std::int64_t v) { return v >= 0 && v <= kMax; };
  // One count out of range sends all four wide. For example, input = 5000000000 stores the Counts
  // at wideCounts[k] and sets input = k with wide = 1.
  if (fits(c.input) && fits(c.output) && fits(c.cacheRead) && fits(c.cacheWrite)) {
    r.input = static_cast<std::uint32_t>(c.input);
    r.output = static_cast<std::uint32_t>(c.output);
    r.cacheRead = static_cast<std::uint32_t>(c.cacheRead);
    r.cacheWrite = static_cast<std::uint32_t>(c.cacheWrite);
    r.wide = 0;
  } else {
    r.input = static_cast<std::uint32_t>(wideCounts.size());
    r.output = r.cacheRead = r.cacheWrite = 0;
    r.wide = 1;
    wideCounts.push_back(c);
  }
  records.push_back(r);
}

// The same scheme for turn details. kWide in contextWindow marks a wide entry, so an inline window
// must stay strictly below it, while the counts may equal it.
void Segment::addDetail(const TurnDetail& d) {
  constexpr std::int64_t kMax = PackedTurnDetail::kWide;
  const auto fits = [](std::int64_t v) { return v >= 0 && v <= kMax; };
  if (fits(d.context) && fits(d.cacheRead) && fits(d.output) && fits(d.reasoning) &&
      d.contextWindow >= 0 && d.contextWindow < kMax) {
    details.push_back({static_cast<std::uint32_t>(d.context), static_cast<std::uint32_t>(d.cacheRead),
                       static_cast<std::uint32_t>(d.output), static_cast<std::uint32_t>(d.reasoning),
                       static_cast<std::uint32_t>(d.contextWindow), d.effort});
    return;
  }
  // Only context (the index into wideDetails) and the marker are set; the other fields of a wide
  // entry stay default.
  PackedTurnDetail wide;
  wide.context = static_cast<std::uint32_t>(wideDetails.size());
  wide.contextWindow = PackedTurnDetail::kWide;
  details.push_back(wide);
  wideDetails.push_back(d);
}

// Reverses addDetail: a marked entry returns the stored full TurnDetail, and any other entry
// widens its fields back.
TurnDetail Segment::detail(std::size_t i) const {
  const PackedTurnDetail& p = details[i];
  if (p.contextWindow == PackedTurnDetail::kWide) return wideDetails[p.context];
  return {p.context, p.cacheRead, p.output, p.reasoning, p.contextWindow, p.effort};
}

// Copies records and details after this segment's own. Wide indices of `other` are shifted by this
// segment's wide table sizes, taken before the tables grow; totals and released state are not
// merged.
void Segment::append(const Segment& other) {
  // For example, with 2 entries already in wideCounts, a wide record of `other` pointing at 0 now
  // points at 2.
  const auto countsOffset = static_cast<std::uint32_t>(wideCounts.size());
  for (Record r : other.records) {
    if (r.wide) r.input += countsOffset;
    records.push_back(r);
  }
  wideCounts.insert(wideCounts.end(), other.wideCounts.begin(), other.wideCounts.end());
  const auto offset = static_cast<std::uint32_t>(wideDetails.size());
  for (PackedTurnDetail p : other.details) {
    if (p.contextWindow == PackedTurnDetail::kWide) p.context += offset;
    details.push_back(p);
  }
  wideDetails.insert(wideDetails.end(), other.wideDetails.begin(), other.wideDetails.end());
}

// A released segment answers from the value cached at release. An empty segment, or one with any
// NaN date, gives NaN.
double Segment::latestDate() const {
  if (released) return releasedLatest;
  double latest = std::numeric_limits<double>::quiet_NaN();
  for (const Record& r : records) {
    if (std::isnan(r.date)) return std::numeric_limits<double>::quiet_NaN();
    // Written as a negation, so the first record replaces the initial NaN: any comparison with NaN
    // is false.
    if (!(latest >= r.date)) latest = r.date;
  }
  return latest;
}

// Drops the per-turn data and keeps only what de-duplication and dating need: one ReleasedKey per
// record, its count and the latest date. Calling it again does nothing.
void Segment::release() {
  if (released) return;
  const std::size_t n = records.size();
  const auto keyed = static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(), [](const Record& r) { return r.hasKey(); }));
  std::vector<ReleasedKey> keys;
  std::vector<bool> which;
  if (keyed > 0) {
    keys.reserve(n);
    // Keys stay aligned with record positions, and keyless records get a default ReleasedKey. If
    // no record has a key, keys stay empty.
    for (const Record& r : records) keys.push_back(r.hasKey() ? ReleasedKey::of(r.key()) : ReleasedKey{});
    // The which mask is kept only for a mix of keyed and keyless records; when all are keyed, it
    // is left empty.
    if (keyed < n) {
      which.reserve(n);
      for (const Record& r : records) which.push_back(r.hasKey());
    }
  }
  // Read before released is set, so latestDate still scans the records.
  releasedLatest = latestDate();
  releasedCount = static_cast<std::uint32_t>(n);
  releasedKeys = std::move(keys);
  releasedKeyed = std::move(which);
  // Swapping with an empty vector frees the capacity too, which clear would keep.
  std::vector<Record>().swap(records);
  std::vector<Counts>().swap(wideCounts);
  std::vector<PackedTurnDetail>().swap(details);
  std::vector<TurnDetail>().swap(wideDetails);
  totals = SegmentTotals{};
  released = true;
}

// shrink_to_fit is only a request, so the capacity may stay as it is.
void Segment::shrinkToFit() {
  records.shrink_to_fit();
  wideCounts.shrink_to_fit();
  details.shrink_to_fit();
  wideDetails.shrink_to_fit();
}

// Rebuilds the kept rate limits into a snapshot at their recorded date. Text that no longer
// parses, or that yields no windows, gives nullopt, as does no pending value.
std::optional<LimitSnapshot> materialize(const std::optional<PendingLimits>& pending) {
  if (!pending) return std::nullopt;
  const auto json = parseJson(pending->json);
  if (!json) return std::nullopt;
  auto windows = LocalLogScanner::codexLocalWindows(*json, Date(pending->date));
  if (windows.empty()) return std::nullopt;
  return LimitSnapshot{Date(pending->date), std::move(windows)};
}

}  // namespace meterly::SessionLogParser
