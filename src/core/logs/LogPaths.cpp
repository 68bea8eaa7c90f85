/*
 * Lists the folders where each tool's session logs live, keeps walked log files that were modified
 * recently enough, and reads a project name or a last component out of a path. Each function
 * stands alone and keeps no state.
 */
#include "core/logs/LogPaths.h"

#include "base/Whitespace.h"
#include "core/logs/LogFolderWalk.h"
#include "core/logs/LogValues.h"
#include "platform/Paths.h"

namespace meterly::LogPaths {

namespace slp = SessionLogParser;

std::vector<std::string> claudeProjectRoots(const std::string& home,
                                            const std::map<std::string, std::string>& env) {
  std::vector<std::string> roots;
  for (const std::string& folder : Paths::claudeCodeFolders(home, env)) {
    roots.push_back(Paths::joinPath(folder, "projects"));
  }
  return roots;
}

std::vector<std::string> codexRoots(const std::string& codexHome) {
  return {Paths::joinPath(codexHome, "sessions"), Paths::joinPath(codexHome, "archived_sessions")};
}

// A file is kept unless its mtime is before since, so one modified exactly at since stays, and the
// walk's order is kept.
std::vector<LogFileInfo> recentFiles(const std::vector<std::string>& roots, Date since) {
  std::vector<LogFileInfo> files;
  for (auto& f : LogScan::enumerate(roots, nullptr, nullptr)) {
    if (!(f.info.mtime < since)) files.push_back(std::move(f.info));
  }
  return files;
}

std::optional<std::string> friendlyProjectName(std::string_view encodedDir) {
  const std::string_view name = trimWhitespaceView(encodedDir);
  if (name.empty() || name == "projects") return std::nullopt;
  // An encoded folder gives its last non-empty dash-separated piece: "-home-me-app" gives "app",
  // "-home-me-" skips the empty trailing piece and gives "me", and "---" has no piece, so the
  // whole trimmed name comes back.
  if (name.front() == '-') {
    std::string_view lastPiece;
    std::size_t start = 0;
    while (start <= name.size()) {
      const std::size_t dash = name.find('-', start);
      const std::size_t end = dash == std::string_view::npos ? name.size() : dash;
      if (end > start) lastPiece = name.substr(start, end - start);
      if (dash == std::string_view::npos) break;
      start = dash + 1;
    }
    return std::string(lastPiece.empty() ? name : lastPiece);
  }
  return std::string(name);
}

std::optional<std::string> basename(std::string_view path) {
  if (auto component = slp::lastPathComponent(path)) return std::string(*component);
  return std::nullopt;
}

}  // namespace meterly::LogPaths
