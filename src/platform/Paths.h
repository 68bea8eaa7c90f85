#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meterly::Paths {

std::string home();           // $HOME, else the password database
std::string configHome();     // $XDG_CONFIG_HOME (absolute), else ~/.config
std::string appConfigDir();   // configHome()/meterly
std::string runtimeDir();     // $XDG_RUNTIME_DIR when it is an existing folder, else tempDir()
std::string tempDir();        // $TMPDIR, else /tmp

// `path` with a leading "~" (the whole path, or before a "/") replaced by `home`; any other path
// as it is. expandTilde("~/cfg", "/home/u") is "/home/u/cfg"; "~user/x" is left alone.
std::string expandTilde(const std::string& path, const std::string& home);

// `folder` and `name` joined with one slash: joinPath("/srv/x/", "a") is "/srv/x/a".
std::string joinPath(std::string_view folder, std::string_view name);

// The folder CLAUDE_CONFIG_DIR names in `env` (trimmed of white space, a leading "~" expanded,
// without trailing slashes); absent when the variable is unset or blank.
std::optional<std::string> configuredClaudeCodeFolder(const std::string& home,
                                                      const std::map<std::string, std::string>& env);
// Where Claude Code keeps its files (logs, credentials, settings), in the order to look: the
// configured folder when there is one, then ~/.claude and ~/.config/claude.
std::vector<std::string> claudeCodeFolders(const std::string& home,
                                           const std::map<std::string, std::string>& env);

}  // namespace meterly::Paths
