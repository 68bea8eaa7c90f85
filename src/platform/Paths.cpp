/*
 * Resolves the home, configuration, runtime and temporary folders from environment variables, each
 * used only when absolute, with fixed fallbacks otherwise. Every folder returned loses its
 * trailing slashes, so joinPath adds exactly one. home feeds configHome, which feeds appConfigDir,
 * and runtimeDir falls back to tempDir. configuredClaudeCodeFolder and claudeCodeFolders take home
 * and the environment as arguments instead of reading them, so callers choose both.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/Whitespace.h"

namespace meterly::Paths {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// A lone "/" is kept so the root stays a path; "/a//" becomes "/a".
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

}  // namespace

std::string home() {
  std::string fromEnv = env("HOME");
  if (isAbsolute(fromEnv)) return withoutTrailingSlashes(fromEnv);
  // sysconf may give -1 when there is no fixed limit, and then a 16384-byte buffer is used. An
  // entry with a null or relative home is passed over, and "/" is the last fallback.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      isAbsolute(found->pw_dir ? found->pw_dir : "")) {
    return withoutTrailingSlashes(found->pw_dir);
  }
  return "/";
}

std::string configHome() {
  std::string fromEnv = env("XDG_CONFIG_HOME");
  if (isAbsolute(fromEnv)) return withoutTrailingSlashes(fromEnv);
  return joinPath(home(), ".config");
}

std::string appConfigDir() { return joinPath(configHome(), "meterly"); }

std::string runtimeDir() {
  std::string fromEnv = env("XDG_RUNTIME_DIR");
  struct stat st {};
  // The variable counts only when stat, following links, finds a folder there; a missing or
  // non-folder path sends runtime files to tempDir().
  if (isAbsolute(fromEnv) && ::stat(fromEnv.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return withoutTrailingSlashes(fromEnv);
  }
  return tempDir();
}

std::string tempDir() {
  std::string fromEnv = env("TMPDIR");
  if (isAbsolute(fromEnv)) return withoutTrailingSlashes(fromEnv);
  return "/tmp";
}

std::string expandTilde(const std::string& path, const std::string& home) {
  if (path == "~") return home;
  if (!path.starts_with("~/")) return path;
  // Joined with one slash: a home of "/" or "/home/u/" gives "/cfg" or "/home/u/cfg".
  std::string base = home;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + path.substr(1);
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string joined = withoutTrailingSlashes(std::string(folder));
  // An empty folder gives "/name", and "/" also gives "/name" rather than "//name".
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

std::optional<std::string> configuredClaudeCodeFolder(const std::string& home,
                                                      const std::map<std::string, std::string>& env) {
  const auto it = env.find("CLAUDE_CONFIG_DIR");
  if (it == env.end()) return std::nullopt;
  // A value of only white space counts as unset.
  const std::string folder = trimWhitespace(it->second);
  if (folder.empty()) return std::nullopt;
  return withoutTrailingSlashes(expandTilde(folder, home));
}

std::vector<std::string> claudeCodeFolders(const std::string& home,
                                           const std::map<std::string, std::string>& env) {
  std::vector<std::string> folders;
  if (auto configured = configuredClaudeCodeFolder(home, env)) folders.push_back(std::move(*configured));
  folders.push_back(joinPath(home, ".claude"));
  folders.push_back(joinPath(home, ".config/claude"));
  return folders;
}

}  // namespace meterly::Paths
