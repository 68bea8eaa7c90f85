/*
 * random fills both halves from a per-thread 64-bit Mersenne Twister, seeded once from
 * random_device, then sets the version and variant bits. toString splits the two halves into the
 * five hex groups.
 */
#include "core/model/Uuid.h"

#include <cstdio>
#include <random>

namespace meterly {

Uuid Uuid::random() {
  // Each thread has its own engine, so no lock is needed.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  Uuid id{engine(), engine()};
  // Version 4, variant 1, as random identifiers are usually marked.
  id.high = (id.high & ~0xF000ULL) | 0x4000ULL;
  id.low = (id.low & ~(0xC000000000000000ULL)) | 0x8000000000000000ULL;
  return id;
}

std::string Uuid::toString() const {
  char text[37];
  // The fourth group is the top 16 bits of low and the fifth its lower 48 bits. The 36 characters
  // and the terminator fill the 37-byte buffer exactly.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
  return text;
}

}  // namespace meterly
