/*
 * Finds and starts the separate tray program. The running command's real file comes from
 * /proc/self/exe, and the candidates are tried in order. The first executable one is returned with
 * links resolved, and exec replaces the process with it.
 */
#include "launcher/GuiProgram.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"

#ifndef METERLY_GUI_FROM_BINDIR
// Relative to the folder of the running command.
#define METERLY_GUI_FROM_BINDIR "../libexec/meterly/meterly-gui"
#endif

namespace meterly::GuiProgram {

namespace {

constexpr const char* kName = "meterly-gui";

}  // namespace

std::vector<std::string> candidates(const std::string& selfPath) {
  const std::string folder = Files::parentOf(selfPath);
  // The build layout, beside the command, is tried before the installed one.
  return {Paths::joinPath(folder, kName), Paths::joinPath(folder, METERLY_GUI_FROM_BINDIR)};
}

std::optional<std::string> locate() {
  // The command's own file, links resolved: a link to bin/meterly still finds libexec.
  std::vector<char> buffer(PATH_MAX + 1);
  // readlink writes no terminating NUL, so only the first n bytes are used.
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::nullopt;
  const std::string self(buffer.data(), static_cast<std::size_t>(n));
  for (const auto& path : candidates(self)) {
    if (!Files::isExecutableFile(path)) continue;
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) continue;
    std::string found(real);
    std::free(real);
    return found;
  }
  return std::nullopt;
}

void exec(const std::string& path, char** argv) {
  // argv[0] becomes the tray program's path, and the loop needs argv to hold at least argv[0].
  std::vector<char*> arguments{const_cast<char*>(path.c_str())};
  for (char** a = argv + 1; *a != nullptr; ++a) arguments.push_back(*a);
  arguments.push_back(nullptr);
  // execv passes on the current environment.
  execv(path.c_str(), arguments.data());
}

}  // namespace meterly::GuiProgram
