#pragma once

#include <string>

namespace meterly::Paths {

std::string home();           // $HOME, else the password database
std::string configHome();     // $XDG_CONFIG_HOME (absolute), else ~/.config
std::string appConfigDir();   // configHome()/meterly
std::string runtimeDir();     // $XDG_RUNTIME_DIR when it is an existing folder, else tempDir()
std::string tempDir();        // $TMPDIR, else /tmp

// `path` with a leading "~" (the whole path, or before a "/") replaced by `home`; any other path
// as it is. expandTilde("~/cfg", "/home/u") is "/home/u/cfg"; "~user/x" is left alone.
std::string expandTilde(const std::string& path, const std::string& home);

}  // namespace meterly::Paths
