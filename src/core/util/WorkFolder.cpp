#include "core/util/WorkFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "base/UniqueFd.h"
#include "core/util/Interruption.h"
#include "platform/Paths.h"
#include "platform/ProcessTable.h"

namespace meterly {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the folder `name` inside `parent` without following a link, and makes sure we may list
// and unlink in it: owner permissions that were taken away are given back first. Invalid with
// errno set when it cannot be opened (ELOOP or ENOTDIR: it is no folder).
UniqueFd openFolder(int parent, const char* name) {
  UniqueFd folder(::openat(parent, name, kFolderFlags));
  if (!folder && errno == EACCES) {
    // AT_SYMLINK_NOFOLLOW: a link put in its place is refused, never followed.
    if (::fchmodat(parent, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) != 0) {
      errno = EACCES;
      return folder;
    }
    folder.reset(::openat(parent, name, kFolderFlags));
  }
  struct stat info {};
  if (folder && ::fstat(folder.get(), &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) {
    (void)::fchmod(folder.get(), info.st_mode | S_IRWXU);
  }
  return folder;
}

// The names in the open folder, "." and ".." left out.
std::vector<std::string> namesIn(int folder) {
  std::vector<std::string> names;
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    ::close(copy);
    return names;
  }
  ::rewinddir(stream);  // the copy shares its position with `folder`
  while (const dirent* entry = ::readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(stream);
  return names;
}

bool removeIn(int parent, const char* name);

// Removes everything in the open folder. True when all of it went.
bool emptyFolder(int folder) {
  bool emptied = true;
  for (const std::string& name : namesIn(folder)) emptied = removeIn(folder, name.c_str()) && emptied;
  return emptied;
}

// Removes the entry `name` of `parent`: a file or link at once, a folder with what it holds.
bool removeIn(int parent, const char* name) {
  if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR) return false;
  {
    UniqueFd folder = openFolder(parent, name);
    if (!folder) return errno == ENOENT;
    if (!emptyFolder(folder.get())) return false;
  }
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

bool removeFolderTree(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string parentPath =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  // The folders above are the caller's own; only what is inside is not to be trusted.
  UniqueFd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return errno == ENOENT;
  return removeIn(parent.get(), name.c_str());
}

namespace {

// "<pid>-<start>-" of this process, or nothing when its start time cannot be read.
std::string ownerMark() {
  static const std::string mark = [] {
    const auto start = ProcFsProcessTable().startTime(::getpid());
    return start ? std::to_string(::getpid()) + "-" + std::to_string(*start) + "-" : std::string();
  }();
  return mark;
}

// The decimal number at the start of `text` up to `end`, which it then skips; absent when there
// is none.
std::optional<std::uint64_t> number(std::string_view& text, char end) {
  const auto stop = text.find(end);
  if (stop == 0 || stop == std::string_view::npos || stop > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text.substr(0, stop)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  text.remove_prefix(stop + 1);
  return value;
}

// A character mkdtemp puts in place of an "X".
bool isNameCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

void removeAbandonedWorkFolders(const std::string& root, std::string_view prefix) {
  DIR* folder = ::opendir(root.c_str());
  if (folder == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::string_view(entry->d_name).starts_with(prefix)) names.emplace_back(entry->d_name);
  }
  ::closedir(folder);
  const ProcFsProcessTable processes;
  for (const std::string& name : names) {
    std::string_view rest = std::string_view(name).substr(prefix.size());
    const auto pid = number(rest, '-');
    const auto start = number(rest, '-');
    if (!pid || !start || *pid > static_cast<std::uint64_t>(INT32_MAX) || rest.size() != 6 ||
        !std::all_of(rest.begin(), rest.end(), isNameCharacter)) {
      continue;
    }
    const std::string path = Paths::joinPath(root, name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
      continue;
    }
    if (processes.startTime(static_cast<std::int64_t>(*pid)) == start) continue;  // it still runs
    (void)removeFolderTree(path);
  }
}

WorkFolder::WorkFolder(const std::string& root, const std::string& prefix) {
  std::string pattern = Paths::joinPath(root, prefix + ownerMark() + "XXXXXX");
  const Interruption::Hold held = Interruption::hold();
  if (!::mkdtemp(pattern.data())) {
    throw std::system_error(errno, std::generic_category(), "无法创建临时工作目录 " + root);
  }
  path_ = std::move(pattern);
  Interruption::addFolder(held, path_);
}

WorkFolder::~WorkFolder() {
  const Interruption::Hold held = Interruption::hold();
  (void)removeFolderTree(path_);
  Interruption::removeFolder(held, path_);
}

}  // namespace meterly
