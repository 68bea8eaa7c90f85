#pragma once

#include <optional>
#include <string>
#include <vector>

namespace meterly::GuiProgram {

// The tray app is a program of its own, so that the command-line modes never load Qt. It lives
// beside the command in a build folder (build/meterly-gui) and in the library-executables folder
// of an installed prefix (bin/meterly, libexec/meterly/meterly-gui).

// The places where the tray program is looked for, in order, for the command at `selfPath`.
std::vector<std::string> candidates(const std::string& selfPath);

// The first candidate that is an executable regular file, for the running command; absent when
// there is none.
std::optional<std::string> locate();

// Replaces this process with the tray program at `path`, handing it our arguments (argv[0]
// becomes its path) and environment. Returns only when that failed, with errno set.
void exec(const std::string& path, char** argv);

}  // namespace meterly::GuiProgram
