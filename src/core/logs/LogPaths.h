#pragma once

// Where the session logs of Claude Code and Codex are, and what their paths tell.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/logs/LogFileInfo.h"
#include "core/model/Date.h"

namespace meterly::LogPaths {

// The folders of Claude Code's project logs: "projects" in each of Paths::claudeCodeFolders.
std::vector<std::string> claudeProjectRoots(const std::string& home,
                                            const std::map<std::string, std::string>& env);
// The folders of Codex's session logs under its home.
std::vector<std::string> codexRoots(const std::string& codexHome);
// The log files under the roots modified at or after `since`, in the walk's order.
std::vector<LogFileInfo> recentFiles(const std::vector<std::string>& roots, Date since);
// The project name of a Claude Code log folder ("-home-me-app" is "app"), or none.
std::optional<std::string> friendlyProjectName(std::string_view encodedDir);
// The last component of a path (backslashes count as slashes), or none.
std::optional<std::string> basename(std::string_view path);

}  // namespace meterly::LogPaths
