#include "platform/MemoryAdvice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace meterly {
namespace {

// The VmFlags line of the mapping that holds `address` ("" when no mapping holds it).
std::string vmFlagsAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    if (std::sscanf(line.c_str(), "%lx%c%lx", &start, &dash, &end) == 3 && dash == '-') {
      inside = start <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line + " ";
    }
  }
  return "";
}

bool kernelHasHugePages() { return std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"); }

// Left on the allocator's heap, the advice would have the kernel fill the pages freed there later
// into huge pages again: it must end with the first touch.
TEST(MemoryAdviceTest, HugePageAdviceOnTheHeapEndsWithTheFirstTouch) {
  constexpr std::size_t kBytes = 8u << 20;
  std::vector<char> buffer;
  buffer.reserve(kBytes);
  bool touched = false;
  MemoryAdvice::touchWithHugePages(buffer.data(), kBytes, [&] {
    EXPECT_TRUE(!kernelHasHugePages() || vmFlagsAt(buffer.data() + kBytes / 2).find(" hg ") != std::string::npos);
    buffer.resize(kBytes, 'x');
    touched = true;
  });
  EXPECT_TRUE(touched);
  const std::string flags = vmFlagsAt(buffer.data() + kBytes / 2);
  ASSERT_FALSE(flags.empty());
  EXPECT_EQ(flags.find(" hg "), std::string::npos) << flags;
  EXPECT_EQ(buffer[kBytes / 2], 'x');
}

// A large buffer mapped on its own keeps the advice and goes whole.
TEST(MemoryAdviceTest, LargeBuffersAreMappedAndUnmappedWhole) {
  constexpr std::size_t kBytes = 8u << 20;
  {
    std::vector<std::uint64_t, MemoryAdvice::LargeAllocator<std::uint64_t>> slots(kBytes / 8, 7);
    const void* middle = slots.data() + slots.size() / 2;
    EXPECT_TRUE(!kernelHasHugePages() || vmFlagsAt(middle).find(" hg ") != std::string::npos);
    EXPECT_EQ(slots[slots.size() / 2], 7u);
  }
  char* data = static_cast<char*>(MemoryAdvice::mapLarge(kBytes));
  data[0] = data[kBytes - 1] = 1;
  MemoryAdvice::unmapLarge(data, kBytes);
  EXPECT_EQ(vmFlagsAt(data), "");
  EXPECT_EQ(vmFlagsAt(data + kBytes - 1), "");
}

}  // namespace
}  // namespace meterly
