#include "platform/MemoryAdvice.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>

namespace meterly::MemoryAdvice {

namespace {

// The 2 MiB-aligned part of [data, data + bytes): each huge page wholly inside the buffer.
std::pair<void*, std::size_t> hugePart(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (last <= first) return {nullptr, 0};
  return {reinterpret_cast<void*>(first), last - first};
}

}  // namespace

void adviseHugePages(void* data, std::size_t bytes, bool huge) {
#if defined(MADV_HUGEPAGE)
  // The range lies inside an allocation of ours, so this changes no other memory.
  if (const auto [first, length] = hugePart(data, bytes); length > 0) {
    madvise(first, length, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  }
#else
  (void)data;
  (void)bytes;
  (void)huge;
#endif
}

void* mapLarge(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  adviseHugePages(data, bytes, true);  // a mapping of its own: the advice goes with it
  return data;
}

void unmapLarge(void* data, std::size_t bytes) {
  if (data != nullptr) munmap(data, bytes == 0 ? 1 : bytes);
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
