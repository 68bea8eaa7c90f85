#pragma once

#include <string>

namespace meterly::test {

// The source tree this build was configured from, as its CMake cache records it; empty when
// the cache cannot be read.
std::string sourceDir();

// What this build's C++ compiler says of a file holding `code`, read against the sources
// (-fsyntax-only): for checks the code makes when it is compiled. `ran` is false when the
// compiler could not be found or run to its end.
struct SyntaxCheck {
  bool ran = false;
  bool compiles = false;
  std::string complaint;  // the compiler's standard error
};
SyntaxCheck checkSyntax(const std::string& code);

}  // namespace meterly::test
