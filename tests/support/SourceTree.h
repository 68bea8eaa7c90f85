#pragma once

#include <string>

namespace meterly::test {

// The source tree this build was configured from, as its CMake cache records it; empty when
// the cache cannot be read.
std::string sourceDir();

// The C++ compiler of this build, as its CMake cache records it; empty when unknown.
std::string compilerOfThisBuild();

}  // namespace meterly::test
