#include "platform/MemoryAdvice.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace meterly::MemoryAdvice {

void preferHugePages(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = 2u << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (last <= first) return;
  // The range lies inside an allocation of ours, so this changes no other memory.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void releaseFreeMemory() { malloc_trim(0); }

void limitArenas() { mallopt(M_ARENA_MAX, 2); }

}  // namespace meterly::MemoryAdvice
