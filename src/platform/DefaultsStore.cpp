#include "platform/DefaultsStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/UniqueFd.h"
#include "platform/Files.h"
#include "platform/JsonText.h"
#include "platform/Paths.h"

namespace meterly {

namespace {

using nlohmann::json;

// How long a write waits for another process that holds the lock before it gives up.
constexpr auto lockPatience = std::chrono::seconds(5);

// The most the file may hold, as for the other configuration files: a larger one is set aside
// unread, and a write that would make it larger fails.
constexpr std::size_t maxFileBytes = Files::configFileLimit;

// Temporary files of a write (Files::replaceAtomically): "<file>", Meterly's own mark
// (Files::temporaryInfix) and six letters or digits (mkstemp's pattern).
constexpr std::size_t temporarySuffixLength = 6;

// What identifies one version of the file: a rename gives a new inode, a rewrite in place a new
// size or change time.
std::int64_t stampOf(const struct stat& st) {
  auto mix = [](std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  };
  std::uint64_t h = 0;
  h = mix(h, static_cast<std::uint64_t>(st.st_dev));
  h = mix(h, static_cast<std::uint64_t>(st.st_ino));
  h = mix(h, static_cast<std::uint64_t>(st.st_size));
  h = mix(h, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
  h = mix(h, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
  h = mix(h, static_cast<std::uint64_t>(st.st_ctim.tv_sec));
  h = mix(h, static_cast<std::uint64_t>(st.st_ctim.tv_nsec));
  return static_cast<std::int64_t>(h & 0x7fffffffffffffffULL);  // never -1 (the "unknown" stamp)
}

constexpr std::int64_t missingStamp = -2;

enum class ReadStatus { ok, missing, corrupt, notRegular, failed };

struct FileRead {
  ReadStatus status = ReadStatus::failed;
  json object = json::object();
  std::int64_t stamp = -1;
  mode_t mode = 0600;  // the permission bits of the file read
  int error = 0;       // why it failed, when it did
};

FileRead readFile(const std::string& path) {
  FileRead result;
  Files::ReadResult read = Files::read(path, {.maxBytes = maxFileBytes});
  result.error = read.error;
  switch (read.status) {
    case Files::ReadResult::Status::ok:
      break;
    case Files::ReadResult::Status::missing:
      result.status = ReadStatus::missing;
      result.stamp = missingStamp;
      return result;
    case Files::ReadResult::Status::tooLarge:
      result.status = ReadStatus::corrupt;  // set aside without reading it
      result.stamp = stampOf(read.info);
      return result;
    case Files::ReadResult::Status::notRegular:  // a folder, a FIFO, a device: neither read nor replaced
      result.status = ReadStatus::notRegular;
      return result;
    case Files::ReadResult::Status::failed:
      return result;
  }
  result.stamp = stampOf(read.info);
  result.mode = read.info.st_mode & 0777;
  std::optional<json> parsed = JsonText::parse(read.text);
  if (!parsed || !parsed->is_object()) {
    result.status = ReadStatus::corrupt;
    return result;
  }
  result.status = ReadStatus::ok;
  result.object = std::move(*parsed);
  return result;
}

// The file read again after `pause`, for one that did not parse: an editor or a shell that
// rewrites a file in place (`cat > settings.json`, an editor keeping the link) leaves it empty or
// cut short for a moment. Only a file still unreadable then counts as corrupt.
FileRead secondLook(const std::string& path, const DefaultsStore::Pause& pause) {
  pause();
  return readFile(path);
}

// An exclusive lock on "<file>.lock", held while this object lives. The lock file is never
// followed through a link (a link planted there would make us create its target) and must be a
// regular file. A writer that finds the lock taken waits in the kernel's queue of the lock, so
// writers are served in turn; a helper thread does the waiting so that the caller can give up at
// its deadline, and a helper whose caller gave up lets go of the lock as soon as it gets it.
class FileLock {
 public:
  // `wait` false: only a lock that is free at once.
  explicit FileLock(const std::string& path, bool wait = true) {
    UniqueFd fd(::open((path + ".lock").c_str(),
                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
      error_ = errno;
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      error_ = EINVAL;
      return;
    }
    int rc;
    do rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
      fd_ = std::move(fd);
    } else if (errno == EWOULDBLOCK && wait) {
      fd_ = waitInTurn(std::move(fd), error_);
    } else {
      error_ = errno;
    }
  }
  bool locked() const { return static_cast<bool>(fd_); }
  // Why the lock was not taken: the errno of the step that failed (EWOULDBLOCK: held too long).
  int error() const { return error_; }

 private:
  struct Waiter {
    std::mutex mutex;
    std::condition_variable finished;
    UniqueFd fd;
    bool done = false;
    bool ok = false;
    bool abandoned = false;
  };

  // The lock once it is ours, else nothing and `error` says why (EWOULDBLOCK: held too long).
  static UniqueFd waitInTurn(UniqueFd fd, int& error) {
    auto waiter = std::make_shared<Waiter>();
    waiter->fd = std::move(fd);
    try {
      std::thread([waiter] {
        int rc;
        do rc = ::flock(waiter->fd.get(), LOCK_EX);
        while (rc != 0 && errno == EINTR);
        std::lock_guard lock(waiter->mutex);
        waiter->done = true;
        waiter->ok = rc == 0;
        if (waiter->abandoned) waiter->fd.reset();  // closing lets the lock go
        waiter->finished.notify_all();
      }).detach();
    } catch (const std::system_error& failure) {
      // No thread to wait in: the system's own reason, not a lock held too long.
      error = failure.code().value() != 0 ? failure.code().value() : EAGAIN;
      return UniqueFd();
    }
    std::unique_lock lock(waiter->mutex);
    const bool done = waiter->finished.wait_for(lock, lockPatience, [&] { return waiter->done; });
    if (done && waiter->ok) return std::move(waiter->fd);
    waiter->abandoned = true;
    error = EWOULDBLOCK;
    return UniqueFd();
  }

  UniqueFd fd_;
  int error_ = 0;
};

// What interrupted writes left behind beside the file: "<file>.meterly-tmp-XXXXXX", a regular
// file of this user. Nothing else there is ours to remove: neither the user's own
// "<file>.tmp-backup" nor another program's temporary file, whatever its age.
std::vector<std::string> temporaryFiles(const std::string& path) {
  std::vector<std::string> found;
  const std::string folder = Files::parentOf(path);
  const std::string prefix =
      path.substr(path.find_last_of('/') + 1) + std::string(Files::temporaryInfix);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + temporarySuffixLength || !name.starts_with(prefix)) continue;
    const std::string_view suffix = name.substr(prefix.size());
    if (!std::all_of(suffix.begin(), suffix.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        })) {
      continue;
    }
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      continue;
    }
    found.push_back(Paths::joinPath(folder, name));
  }
  ::closedir(dir);
  return found;
}

// Call with the lock held, so that no write is under way. A folder of that name stays.
void removeStaleTemporaryFiles(const std::string& path) {
  for (const std::string& file : temporaryFiles(path)) ::unlink(file.c_str());
}

// Moves an unreadable file aside as "<file>.corrupt-<unix time>" (never over an older one) and
// adds the name it now has to `kept`; else gives the errno of the rename. A symbolic link at the
// path is itself what moves (rename acts on the link): the file it leads to keeps its name.
// Call with the lock held.
int keepAside(const std::string& path, std::vector<std::string>& kept) {
  std::string base = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string target = base;
  struct stat st {};
  for (int n = 1; ::lstat(target.c_str(), &st) == 0; ++n) target = base + "-" + std::to_string(n);
  if (::rename(path.c_str(), target.c_str()) != 0) return errno;
  kept.push_back(std::move(target));
  return 0;
}

using WriteResult = DefaultsStore::WriteResult;
using Failure = DefaultsStore::Failure;

// The reason the user is told for a step that failed with `code`.
WriteResult failedWith(int code) {
  switch (code) {
    case EACCES:
    case EPERM:
      return {Failure::permission, code};
    case EROFS:
      return {Failure::readOnly, code};
    case ENOSPC:
    case EDQUOT:
      return {Failure::noSpace, code};
    case EFBIG:
      return {Failure::tooLarge, code};
    case EWOULDBLOCK:
      return {Failure::busy, code};
    default:
      return {Failure::other, code};
  }
}

// Only values that JSON can carry are stored (no NaN or infinities).
bool storable(const json& value) {
  switch (value.type()) {
    case json::value_t::discarded:
      return false;
    case json::value_t::number_float:
      return std::isfinite(value.get<double>());
    case json::value_t::array:
    case json::value_t::object:
      for (const auto& item : value) {
        if (!storable(item)) return false;
      }
      return true;
    default:
      return true;
  }
}

}  // namespace

DefaultsStore::DefaultsStore(std::string path, Pause beforeSecondLook)
    : path_(std::move(path)), beforeSecondLook_(std::move(beforeSecondLook)) {
  if (!beforeSecondLook_) {
    beforeSecondLook_ = [] { std::this_thread::sleep_for(secondLookDelay); };
  }
  // Each write that was cut short (a killed process) left a full copy of the file behind. When
  // there are some and the lock is free, no write is under way: remove them. Otherwise the next
  // write does.
  if (temporaryFiles(path_).empty()) return;
  FileLock lock(path_, /*wait=*/false);
  if (lock.locked()) removeStaleTemporaryFiles(path_);
}

DefaultsStore& DefaultsStore::standard() {
  // One store per location: the location follows the environment, so a changed
  // XDG_CONFIG_HOME or HOME gets a store of its own.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<DefaultsStore>> stores;
  std::string path = standardPath();
  std::lock_guard lock(mutex);
  auto& store = stores[path];
  if (!store) store = std::make_unique<DefaultsStore>(path);
  return *store;
}

std::string DefaultsStore::standardPath() { return Paths::joinPath(Paths::appConfigDir(), "defaults.json"); }

json DefaultsStore::load() const {
  struct stat st {};
  std::int64_t stamp = missingStamp;
  if (::stat(path_.c_str(), &st) == 0) {
    stamp = stampOf(st);
  } else if (errno != ENOENT) {
    stamp = -1;
  }
  if (stamp != -1 && stamp == cacheStamp_) return cache_;

  FileRead read = readFile(path_);
  if (read.status == ReadStatus::corrupt) read = secondLook(path_, beforeSecondLook_);
  if (read.status == ReadStatus::corrupt) {
    // Look again under the lock, so that a file another process has just written is never the
    // one moved aside.
    FileLock lock(path_);
    if (lock.locked()) {
      read = readFile(path_);
      if (read.status == ReadStatus::corrupt && keepAside(path_, keptAside_) == 0) {
        read = readFile(path_);
      }
    }
  }
  switch (read.status) {
    case ReadStatus::ok:
    case ReadStatus::missing:
      cache_ = std::move(read.object);
      cacheStamp_ = read.stamp;
      break;
    case ReadStatus::corrupt:
    case ReadStatus::notRegular:
    case ReadStatus::failed:
      cache_ = json::object();
      cacheStamp_ = -1;  // look again next time
      break;
  }
  return cache_;
}

std::optional<json> DefaultsStore::value(const std::string& key) const {
  try {
    std::lock_guard lock(mutex_);
    json all = load();
    auto it = all.find(key);
    if (it == all.end()) return std::nullopt;
    return *it;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<bool> DefaultsStore::boolean(const std::string& key) const {
  auto v = value(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::int64_t> DefaultsStore::integer(const std::string& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_float()) {
    double d = v->get<double>();
    // A whole number written as a double still reads as an integer; anything else does not.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
        d >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> DefaultsStore::number(const std::string& key) const {
  auto v = value(key);
  if (!v || !v->is_number()) return std::nullopt;
  double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<std::string> DefaultsStore::string(const std::string& key) const {
  auto v = value(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::vector<std::string>> DefaultsStore::stringArray(const std::string& key) const {
  auto v = value(key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<json> DefaultsStore::dictionary(const std::string& key) const {
  auto v = value(key);
  if (!v || !v->is_object()) return std::nullopt;
  return v;
}

namespace {

// Where a write of the file at `path` goes. A symbolic link at the path is written through: the
// file the link (or a chain of links) finally leads to is replaced in its own folder, and every
// link stays as it is. A link that leads nowhere has no file to write through.
struct WritePlace {
  enum class Kind { file, linked, dangling, failed };
  Kind kind = Kind::file;
  std::string file;  // the file read and replaced: the path itself, or the link's final target
  int error = 0;     // why the link could not be followed (failed)
};

WritePlace writePlace(const std::string& path) {
  using Kind = WritePlace::Kind;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {Kind::file, path, 0};
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) {
    const int error = errno;
    if (error == ENOENT) return {Kind::dangling, path, error};
    return {Kind::failed, path, error};  // a loop of links, a folder we may not enter
  }
  return {Kind::linked, resolved.get(), 0};
}

// Locks, re-reads, applies `change` to the object and writes it back. `change` returns false
// when nothing needs writing.
template <typename Change>
WriteResult update(const std::string& path, const DefaultsStore::Pause& beforeSecondLook,
                   json& cache, std::int64_t& cacheStamp, std::vector<std::string>& kept,
                   Change change) {
  using Kind = WritePlace::Kind;
  if (int code = Files::makeFolders(Files::parentOf(path)); code != 0) return failedWith(code);
  FileLock lock(path);
  if (!lock.locked()) return failedWith(lock.error());
  WritePlace place = writePlace(path);
  if (place.kind == Kind::failed) return failedWith(place.error);
  removeStaleTemporaryFiles(path);
  FileRead current = readFile(place.file);
  // A file caught while it is rewritten in place is whole a moment later: its settings are kept
  // and our key is added to them.
  if (current.status == ReadStatus::corrupt) current = secondLook(place.file, beforeSecondLook);
  // A file we make is ours alone; one we replace through a link keeps its permissions.
  mode_t mode = place.kind == Kind::linked ? current.mode : 0600;
  bool keptAside = false;
  switch (current.status) {
    case ReadStatus::ok:
      // As a save through a link elsewhere would: a file its owner made read-only stays as it is.
      if (place.kind == Kind::linked &&
          ::faccessat(AT_FDCWD, place.file.c_str(), W_OK, AT_EACCESS) != 0) {
        return failedWith(errno);
      }
      // What our own interrupted writes left beside the file it leads to.
      if (place.kind == Kind::linked) removeStaleTemporaryFiles(place.file);
      break;
    case ReadStatus::missing:
      break;
    case ReadStatus::corrupt:
      // Never write over what we could not read: the path itself (a link, not what it leads to)
      // is moved aside, and a new file of ours is made there.
      if (int code = keepAside(path, kept); code != 0) return failedWith(code);
      current.object = json::object();
      place = {Kind::file, path, 0};
      mode = 0600;
      keptAside = true;
      break;
    case ReadStatus::notRegular:
      return {Failure::notRegular, 0};
    case ReadStatus::failed:
      return failedWith(current.error);
  }
  json object = std::move(current.object);
  if (!change(object)) {
    cache = std::move(object);
    cacheStamp = keptAside ? -1 : current.stamp;
    return {};
  }
  const std::string text = object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  // A larger file would be set aside as unreadable on the next read.
  if (text.size() > maxFileBytes) return {Failure::tooLarge, EFBIG};
  if (current.status == ReadStatus::missing && place.kind != Kind::file) {
    // A link that leads nowhere (now): nothing is made at its other end. The link is kept aside
    // as one to an unreadable file is, and a file of our own takes its place.
    if (int code = keepAside(path, kept); code != 0) return failedWith(code);
    place = {Kind::file, path, 0};
    mode = 0600;
  }
  if (int code = Files::replaceAtomically(place.file, text, mode); code != 0) return failedWith(code);
  struct stat st {};
  cacheStamp = ::stat(path.c_str(), &st) == 0 ? stampOf(st) : -1;
  cache = std::move(object);
  return {};
}

}  // namespace

DefaultsStore::WriteResult DefaultsStore::set(const std::string& key, const json& value) {
  try {
    if (!storable(value)) return {Failure::notStorable, 0};
    std::lock_guard lock(mutex_);
    return update(path_, beforeSecondLook_, cache_, cacheStamp_, keptAside_, [&](json& object) {
      object[key] = value;
      return true;
    });
  } catch (const std::bad_alloc&) {
    return {Failure::other, ENOMEM};
  } catch (...) {
    return {Failure::other, 0};
  }
}

DefaultsStore::WriteResult DefaultsStore::remove(const std::string& key) {
  try {
    std::lock_guard lock(mutex_);
    return update(path_, beforeSecondLook_, cache_, cacheStamp_, keptAside_,
                  [&](json& object) { return object.erase(key) > 0; });
  } catch (const std::bad_alloc&) {
    return {Failure::other, ENOMEM};
  } catch (...) {
    return {Failure::other, 0};
  }
}

std::vector<std::string> DefaultsStore::takeKeptAside() {
  std::lock_guard lock(mutex_);
  return std::exchange(keptAside_, {});
}

}  // namespace meterly
