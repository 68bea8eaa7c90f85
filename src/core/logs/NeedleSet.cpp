/*
 * Finds the first place in a byte range where any of a small set of needles begins. For each
 * needle, the constructor picks the positions of its two rarest bytes from a fixed ranking of byte
 * commonness. The search kernels test those two bytes at every offset of a 16- or 32-byte block at
 * once, then confirm candidates with a full compare. The kernel is chosen once per process: AVX2
 * when the CPU has it, else SSE2 on x86, else a scalar loop. Each wider kernel hands its tail to
 * the narrower one.
 */
#include "core/logs/NeedleSet.h"

#include <algorithm>
#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define METERLY_X86 1
#endif

namespace meterly::SessionLogParser {

namespace {

// How common a byte is in JSON session logs, most common first; bytes not listed are rare.
// The search compares the two rarest bytes of each needle first.
int commonness(unsigned char c) {
  static constexpr std::string_view kCommon = "\" e,:taoinsrl{}cdu0123456789.hm_p-/y\\bfgTvwkSx";
  const auto at = kCommon.find(static_cast<char>(c));
  // A higher value means a more common byte; unlisted bytes get -1 and so count as the rarest.
  return at == std::string_view::npos ? -1 : static_cast<int>(kCommon.size() - at);
}

}  // namespace

// Needles past kMax are dropped.
NeedleSet::NeedleSet(const std::string_view* needles, std::size_t count) : count_(std::min(count, kMax)) {
  for (std::size_t i = 0; i < count_; ++i) {
    const std::string_view n = needles[i];
    needles_[i] = n;
    longest_ = std::max(longest_, n.size());
    // A needle shorter than two bytes has no second byte to pick, so both positions are 0.
    if (n.size() < 2) {
      first_[i] = second_[i] = 0;
      continue;
    }
    // The rarest byte, then the rarest other byte (the farther one on a tie).
    std::size_t a = 0;
    for (std::size_t k = 1; k < n.size(); ++k) {
      // The strict comparison keeps the first of equally rare bytes.
      if (commonness(static_cast<unsigned char>(n[k])) < commonness(static_cast<unsigned char>(n[a]))) a = k;
    }
    // b starts at a byte other than a.
    std::size_t b = a == 0 ? 1 : 0;
    for (std::size_t k = 0; k < n.size(); ++k) {
      if (k == a) continue;
      const int ck = commonness(static_cast<unsigned char>(n[k]));
      const int cb = commonness(static_cast<unsigned char>(n[b]));
      const auto dist = [&](std::size_t x) { return x > a ? x - a : a - x; };
      if (ck < cb || (ck == cb && dist(k) > dist(b))) b = k;
    }
    first_[i] = a;
    second_[i] = b;
  }
}

struct NeedleSearch {
  // Whether a needle starts at p (p + its length within end).
  static const char* verify(const NeedleSet& s, const char* p, const char* end) {
    for (std::size_t i = 0; i < s.count_; ++i) {
      const auto& n = s.needles_[i];
      // Any needle starting here confirms the hit, not only the one whose bytes set the mask bit.
      if (static_cast<std::size_t>(end - p) >= n.size() && std::memcmp(p, n.data(), n.size()) == 0) {
        return p;
      }
    }
    return nullptr;
  }

  static const char* scalar(const NeedleSet& s, const char* p, const char* end) {
    for (; p < end; ++p) {
      for (std::size_t i = 0; i < s.count_; ++i) {
        const auto& n = s.needles_[i];
        // The rare byte is compared before memcmp so that most offsets are skipped cheaply.
        if (static_cast<std::size_t>(end - p) >= n.size() && p[s.first_[i]] == n[s.first_[i]] &&
            std::memcmp(p, n.data(), n.size()) == 0) {
          return p;
        }
      }
    }
    // Returning end means no needle starts in the range.
    return end;
  }

#if defined(METERLY_X86)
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
      while (mask != 0) {
        // Bit j means both rare bytes of some needle match at p + j. The lowest bits are tried
        // first, so a mask of 0b1010 checks p + 1 and then p + 3, and the first match in the block
        // is returned.
        if (const char* hit = verify(s, p + __builtin_ctz(mask), end)) return hit;
        mask &= mask - 1;
      }
      p += 16;
    }
    return scalar(s, p, end);
  }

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
    return sse2(s, p, end);
  }
#endif

  static constexpr std::size_t kMaxNeedles = NeedleSet::kMax;
  using Kernel = const char* (*)(const NeedleSet&, const char*, const char*);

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
  // The static local makes the CPU check run once, on the first call.
  static const NeedleSearch::Kernel kernel = NeedleSearch::pick();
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

}  // namespace meterly::SessionLogParser
