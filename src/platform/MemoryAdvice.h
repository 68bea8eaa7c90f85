#pragma once

#include <cstddef>

namespace meterly::MemoryAdvice {

// Asks the kernel to back the 2 MiB-aligned part of a large, freshly allocated and not yet
// touched buffer with huge pages: first touches then cost one fault per 2 MiB instead of one per
// 4 KiB. A hint only; small buffers and kernels without the feature are left as they are.
void preferHugePages(void* data, std::size_t bytes);

}  // namespace meterly::MemoryAdvice
