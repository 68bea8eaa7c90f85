#include "support/SourceTree.h"

#include <fstream>

namespace meterly::test {

std::string sourceDir() {
  std::ifstream cache(std::string(METERLY_BUILD_DIR) + "/CMakeCache.txt");
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(cache, line);) {
    if (line.starts_with(key)) return line.substr(key.size());
  }
  return {};
}

std::string compilerOfThisBuild() {
  std::ifstream cache(std::string(METERLY_BUILD_DIR) + "/CMakeCache.txt");
  const std::string key = "CMAKE_CXX_COMPILER:";
  for (std::string line; std::getline(cache, line);) {
    if (line.starts_with(key)) return line.substr(line.find('=') + 1);
  }
  return {};
}

}  // namespace meterly::test
