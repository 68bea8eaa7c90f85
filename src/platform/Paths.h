#pragma once

#include <string>

namespace meterly::Paths {

std::string home();           // $HOME, else the password database
std::string configHome();     // $XDG_CONFIG_HOME (absolute), else ~/.config
std::string appConfigDir();   // configHome()/meterly
std::string runtimeDir();     // $XDG_RUNTIME_DIR when it is an existing folder, else tempDir()
std::string tempDir();        // $TMPDIR, else /tmp

}  // namespace meterly::Paths
