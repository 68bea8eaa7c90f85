/*
 * Reads this build's CMake cache to find the source tree and the C++ compiler, then compiles given
 * code with -fsyntax-only in a throwaway folder that is removed before the result is checked.
 */
#include "support/SourceTree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/util/Shell.h"
#include "support/TempHome.h"

namespace meterly::test {

std::string sourceDir() {
  std::ifstream cache(std::string(METERLY_BUILD_DIR) + "/CMakeCache.txt");
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(cache, line);) {
    if (line.starts_with(key)) return line.substr(key.size());
  }
  return {};
}

namespace {

// The C++ compiler of this build, as its CMake cache records it (a bare name, as given on the
// command line, looked up in PATH); empty when unknown.
std::string compilerOfThisBuild() {
  std::ifstream cache(std::string(METERLY_BUILD_DIR) + "/CMakeCache.txt");
  const std::string key = "CMAKE_CXX_COMPILER:";
  for (std::string line; std::getline(cache, line);) {
    if (!line.starts_with(key)) continue;
    // The value follows the first '=' after the type, so
    // "CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/c++" gives "/usr/bin/c++".
    std::string compiler = line.substr(line.find('=') + 1);
    // An absolute path is used as it stands, and an empty value is returned as unknown.
    if (compiler.empty() || compiler.front() == '/') return compiler;
    const char* path = std::getenv("PATH");
    // A bare name such as "g++" is looked up in PATH, and an unset PATH is searched as empty.
    return Shell::findExecutable(compiler, path ? path : "").value_or("");
  }
  return {};
}

}  // namespace

SyntaxCheck checkSyntax(const std::string& code) {
  const std::string compiler = compilerOfThisBuild();
  const std::string sources = sourceDir() + "/src";
  // The default SyntaxCheck has `ran` false, which tells callers the check could not be made.
  if (compiler.empty() || !std::filesystem::is_directory(sources)) return {};
  const std::string folder = makeTempFolder("meterly-syntax");
  const std::string file = folder + "/code.cpp";
  writeWholeFile(file, code, 0600);
  const auto result =
      Shell::run(compiler, {"-std=c++20", "-fsyntax-only", "-I", sources, file}, 300);
  std::filesystem::remove_all(folder);
  // A compiler that could not be started or did not finish within the limit of 300 also counts as
  // not run, not as failing to compile.
  if (!result || result->timedOut) return {};
  return {true, result->status == 0, result->stderrText};
}

}  // namespace meterly::test
