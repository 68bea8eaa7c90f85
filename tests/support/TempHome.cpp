/*
 * Makes private scratch folders and files, and sets environment variables through ScopedEnv, which
 * keeps each variable's earlier value and hands its changes and restores to the TestEnvironment
 * functions. TempHome makes a home folder under a fresh scratch root and points the home variables
 * into it. When it goes, it makes its folders usable again before removing the whole root.
 */
#include "support/TempHome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace meterly::test {

namespace fs = std::filesystem;

std::string makeTempFolder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  // A relative or empty TMPDIR falls back to /tmp, so prefix "meterly-home" gives
  // "/tmp/meterly-home-XXXXXX", whose X's mkdtemp replaces in place.
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  return pattern;
}

void writeWholeFile(const std::string& path, const std::string& contents, mode_t mode) {
  // A new file is made 0600 and only gets `mode` after all its bytes are written.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  std::size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    // A zero-byte write also counts as failure, so the loop cannot spin without progress.
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

ScopedEnv::~ScopedEnv() { restore(); }

bool ScopedEnv::restore() {
  bool all = true;
  // The call comes before `&& all` so that every variable is restored even after one fails.
  for (const auto& [name, value] : saved_) all = restoreEnvironment(name, value) && all;
  saved_.clear();
  return all;
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
  // settledValue looks at owed restores first, so the saved value is the one the variable holds
  // once those are paid.
  std::optional<std::string> previous = settledValue(name);
  changeEnvironment(name, value);
  // try_emplace keeps the first saved value: with HOME set to A and then to B, restore brings back
  // the value from before A.
  saved_.try_emplace(name, std::move(previous));
}

TempHome::TempHome() : TempHome(Options{}) {}

TempHome::TempHome(Options options) {
  // Checked before anything is made, so nothing is created when it throws.
  requireNoOtherThreads("TempHome");
  root_ = makeTempFolder("meterly-home");
  home_ = root_ + "/home";
  fs::create_directories(configHome());
  env_.set("HOME", home_);
  env_.set("XDG_CONFIG_HOME", configHome());
  if (options.runtimeDir) {
    fs::create_directories(runtimeDir());
    ::chmod(runtimeDir().c_str(), 0700);
    env_.set("XDG_RUNTIME_DIR", runtimeDir());
  } else {
    // The unset is recorded like any change, so a value the runner had comes back afterwards.
    env_.set("XDG_RUNTIME_DIR", std::nullopt);
  }
  if (options.toolHomes) {
    env_.set("CODEX_HOME", codexHome());
    env_.set("CLAUDE_CONFIG_DIR", claudeConfigDir());
  } else {
    env_.set("CODEX_HOME", std::nullopt);
    env_.set("CLAUDE_CONFIG_DIR", std::nullopt);
  }
}

TempHome::~TempHome() {
  std::error_code ec;
  // Folders a test made unreadable would stop the removal; give them back first.
  for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped because chmod would change their targets, which may lie outside the root.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(root_.c_str(), 0700);
  fs::remove_all(root_, ec);  // symbolic links are removed, never followed
}

std::string TempHome::path(const std::string& relative) const {
  // "a/b" becomes home + "/a/b", and an empty path gives the home folder itself.
  if (!relative.empty() && relative.front() == '/') return relative;
  return relative.empty() ? home_ : home_ + "/" + relative;
}

std::string TempHome::writeFile(const std::string& relative, const std::string& contents,
                                mode_t mode) const {
  std::string full = path(relative);
  fs::create_directories(fs::path(full).parent_path());
  writeWholeFile(full, contents, mode);
  return full;
}

std::optional<std::string> TempHome::readFile(const std::string& relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  // A missing or unreadable file gives no value, while an empty file gives an empty string.
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace meterly::test
