#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace meterly::MemoryAdvice {

// Asks the kernel to back the 2 MiB-aligned part of a large, freshly allocated and not yet
// touched buffer with huge pages: first touches then cost one fault per 2 MiB instead of one per
// 4 KiB. A hint only; small buffers and kernels without the feature are left as they are.
void preferHugePages(void* data, std::size_t bytes);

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
