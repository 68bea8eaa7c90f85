#include "core/logs/LogFolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/UniqueFd.h"
#include "core/util/ThreadTeam.h"
#include "platform/Paths.h"

namespace meterly::LogScan {

namespace {

bool hasJsonlExtension(std::string_view name) {
  return name.size() > 6 && name.substr(name.size() - 6) == ".jsonl";
}

struct FolderCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

Date mtimeOf(const struct stat& st) {
  return Date(static_cast<double>(st.st_mtim.tv_sec) +
              static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
}

// Recursive walk of one root: names in byte order, a folder's content right after the folder,
// hidden names skipped, symbolic links never followed. With a thread team, the subfolders of the
// first folder that has several are walked in parallel (each subtree by one thread), and their
// results are put back in order.
void walk(UniqueFd dirFd, const std::string& path, int depth, const std::shared_ptr<const std::string>& rootKey,
          std::vector<Found>& out, ThreadTeam* team) {
  const std::unique_ptr<DIR, FolderCloser> dir(fdopendir(dirFd.get()));
  if (!dir) return;
  dirFd.release();  // the folder stream closes it
  struct Name {
    std::string name;
    unsigned char type;
    bool operator<(const Name& o) const { return name < o.name; }
  };
  std::vector<Name> names;
  while (dirent* e = readdir(dir.get())) {
    if (e->d_name[0] == '.') continue;
    if (e->d_type == DT_REG && !hasJsonlExtension(e->d_name)) continue;
    if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN && e->d_type != DT_REG) continue;
    names.push_back({e->d_name, e->d_type});
  }
  std::sort(names.begin(), names.end());
  const int fd = dirfd(dir.get());
  // The folders of this level, walked after the files are placed: (position in out, result).
  struct Sub {
    std::size_t at;
    std::string name;
    std::vector<Found> found;
  };
  std::vector<Sub> subs;
  for (const auto& [name, type] : names) {
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      if (!hasJsonlExtension(name)) continue;
      Found f;
      f.info.path.reserve(path.size() + 1 + name.size());
      f.info.path.append(path).append(1, '/').append(name);
      f.info.mtime = mtimeOf(st);
      f.info.size = static_cast<std::int64_t>(st.st_size);
      f.device = st.st_dev;
      f.inode = st.st_ino;
      f.rootKey = rootKey;
      out.push_back(std::move(f));
    } else if (S_ISDIR(st.st_mode) && depth < 64) {
      subs.push_back({out.size(), name, {}});
    }
  }
  auto walkSub = [&](Sub& sub, ThreadTeam* inner) {
    UniqueFd child(openat(fd, sub.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child) walk(std::move(child), Paths::joinPath(path, sub.name), depth + 1, rootKey, sub.found, inner);
  };
  if (team && subs.size() >= 2) {
    team->run(subs.size(), [&](std::size_t i, unsigned) { walkSub(subs[i], nullptr); });
  } else {
    for (auto& sub : subs) walkSub(sub, team);
  }
  if (!subs.empty()) {
    // Put each folder's files right after the entries that sort before it.
    std::vector<Found> merged;
    std::size_t total = out.size();
    for (const auto& sub : subs) total += sub.found.size();
    merged.reserve(total);
    std::size_t next = 0;
    for (auto& sub : subs) {
      for (; next < sub.at; ++next) merged.push_back(std::move(out[next]));
      for (auto& f : sub.found) merged.push_back(std::move(f));
    }
    for (; next < out.size(); ++next) merged.push_back(std::move(out[next]));
    out = std::move(merged);
  }
}

}  // namespace

std::vector<Found> enumerate(const std::vector<std::string>& roots,
                             std::vector<std::shared_ptr<const std::string>>* rootKeys, ThreadTeam* team) {
  std::vector<Found> found;
  std::unordered_set<std::string> seenRoots;
  for (const auto& root : roots) {
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) continue;
    char* real = realpath(root.c_str(), nullptr);
    auto key = std::make_shared<const std::string>(real ? real : root);
    std::free(real);
    if (rootKeys) rootKeys->push_back(key);
    if (!seenRoots.insert(*key).second) continue;
    UniqueFd fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) continue;
    std::string path = root;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    walk(std::move(fd), path, 0, key, found, team);
  }
  // Each file once, at its first place: sort the places by file, keep the first of each file.
  std::vector<std::pair<std::pair<dev_t, ino_t>, std::size_t>> ids;
  ids.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) ids.push_back({{found[i].device, found[i].inode}, i});
  std::sort(ids.begin(), ids.end());
  std::vector<bool> keep(found.size(), false);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i == 0 || ids[i].first != ids[i - 1].first) keep[ids[i].second] = true;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!keep[i]) continue;
    if (kept != i) found[kept] = std::move(found[i]);
    ++kept;
  }
  found.resize(kept);
  return found;
}

}  // namespace meterly::LogScan
