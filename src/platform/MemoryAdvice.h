#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace meterly::MemoryAdvice {

// Asks the kernel to back the 2 MiB-aligned part of a buffer of ours with huge pages where it
// can, or no longer to. A hint only.
void adviseHugePages(void* data, std::size_t bytes, bool huge);

// Has the kernel back the 2 MiB-aligned part of a large, freshly allocated buffer with huge pages
// while `touch` touches it for the first time: one fault per 2 MiB instead of one per 4 KiB. The
// advice ends with `touch` (the pages it made stay huge): left on the allocator's heap, it would
// have the kernel fill the pages freed there later into huge pages again, so that a long-running
// process grew back by megabytes after it gave them back.
template <typename Touch>
void touchWithHugePages(void* data, std::size_t bytes, Touch&& touch) {
  adviseHugePages(data, bytes, true);
  touch();
  adviseHugePages(data, bytes, false);
}

// Memory for a large buffer, mapped on its own: the kernel is asked to back its 2 MiB-aligned
// part with huge pages (first touches then cost one fault per 2 MiB instead of one per 4 KiB, and
// random reads miss the TLB less; a hint only). Unmapped whole when let go: advised inside the
// allocator's heap, its pages would be filled into huge pages again after they were freed.
// mapLarge throws std::bad_alloc when the kernel refuses.
void* mapLarge(std::size_t bytes);
void unmapLarge(void* data, std::size_t bytes);

// A standard allocator over mapLarge, for a vector of large size.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) { return static_cast<T*>(mapLarge(n * sizeof(T))); }
  void deallocate(T* data, std::size_t n) { unmapLarge(data, n * sizeof(T)); }
  friend bool operator==(LargeAllocator, LargeAllocator) { return true; }
};

// Hands the memory that the allocator holds free (after a large scan or list is let go) back to
// the kernel, so that a long-running process shrinks again.
void releaseFreeMemory();

// Stops mapping the pages of the read-only file mappings whose paths end with one of the
// suffixes (say, font files, of which a few glyphs are used but whose pages the kernel maps in
// large runs). The files stay mapped: a page read again is mapped again from the page cache.
void releaseMappedFiles(std::initializer_list<std::string_view> suffixes);

// Keeps the allocator to a few arenas for the whole process: without a limit each thread that
// ever allocated (the scanner's team, the worker pool) keeps an arena of its own with free
// memory in it. Call first thing in main, before other threads start.
void limitArenas();

// Fixes the allocator's thresholds for the whole process: blocks of up to 32 MiB come from the
// heap, and a heap whose free top reaches 128 KiB gives it back. By default the allocator raises
// both after it frees its first large block (the trim threshold up to 64 MiB); over a hundred
// refreshes that read almost nothing the resident app then grew by 1.3 MiB (median of ten runs,
// up to 2.2) instead of 1.0 (at most 1.2). A lower bar for blocks mapped on their own (128 KiB)
// helped no more and made the first scan of a large folder about a tenth slower, its buffers
// faulting their pages in anew each time. Call first thing in main.
void fixAllocatorThresholds();

}  // namespace meterly::MemoryAdvice
