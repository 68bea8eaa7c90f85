#include "platform/MemoryAdvice.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>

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

void releaseMappedFiles(std::initializer_list<std::string_view> suffixes) {
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return;
  char line[4096];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    // start-end perms offset device inode path
    unsigned long start = 0, end = 0;
    char perms[5] = {};
    int pathAt = 0;
    if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3 || pathAt == 0) continue;
    std::string_view path(line + pathAt);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.remove_suffix(1);
    // Only pages that can never have been written: their content is the file's.
    if (perms[0] != 'r' || perms[1] != '-' || perms[2] != '-' || path.empty() || path.front() != '/') continue;
    for (const std::string_view suffix : suffixes) {
      if (path.size() > suffix.size() && path.substr(path.size() - suffix.size()) == suffix) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
        break;
      }
    }
  }
  std::fclose(maps);
}

void limitArenas() { mallopt(M_ARENA_MAX, 2); }

void fixAllocatorThresholds() {
  // Setting either stops the allocator from moving both.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 10);
}

}  // namespace meterly::MemoryAdvice
