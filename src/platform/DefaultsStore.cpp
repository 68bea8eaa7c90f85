#include "platform/DefaultsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <thread>

#include "base/UniqueFd.h"
#include "platform/Files.h"
#include "platform/JsonText.h"
#include "platform/Paths.h"

namespace meterly {

namespace {

using nlohmann::json;

// How long a write waits for another process that holds the lock before it gives up.
constexpr auto lockPatience = std::chrono::seconds(5);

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

enum class ReadStatus { ok, missing, corrupt, failed };

struct FileRead {
  ReadStatus status = ReadStatus::failed;
  json object = json::object();
  std::int64_t stamp = -1;
};

FileRead readFile(const std::string& path) {
  FileRead result;
  // Non-blocking open: a FIFO at the path must not hang us; it is refused below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) {
      result.status = ReadStatus::missing;
      result.stamp = missingStamp;
    }
    return result;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return result;
  std::string text;
  text.reserve(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return result;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  result.stamp = stampOf(st);
  std::optional<json> parsed = JsonText::parse(text);
  if (!parsed || !parsed->is_object()) {
    result.status = ReadStatus::corrupt;
    return result;
  }
  result.status = ReadStatus::ok;
  result.object = std::move(*parsed);
  return result;
}

// An exclusive lock on "<file>.lock", held while this object lives.
class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600)) {
    if (fd_.get() < 0) return;
    const auto giveUp = std::chrono::steady_clock::now() + lockPatience;
    while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= giveUp) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    locked_ = true;
  }
  bool locked() const { return locked_; }

 private:
  UniqueFd fd_;
  bool locked_ = false;
};

// Moves an unreadable file aside as "<file>.corrupt-<unix time>" (never over an older one).
// Call with the lock held.
bool keepAside(const std::string& path) {
  std::string base = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string target = base;
  struct stat st {};
  for (int n = 1; ::lstat(target.c_str(), &st) == 0; ++n) target = base + "-" + std::to_string(n);
  return ::rename(path.c_str(), target.c_str()) == 0;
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

DefaultsStore::DefaultsStore(std::string path) : path_(std::move(path)) {}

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

std::string DefaultsStore::standardPath() { return Paths::appConfigDir() + "/defaults.json"; }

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
  if (read.status == ReadStatus::corrupt) {
    // Look again under the lock, so that a file another process has just written is never the
    // one moved aside.
    FileLock lock(path_);
    if (lock.locked()) {
      read = readFile(path_);
      if (read.status == ReadStatus::corrupt && keepAside(path_)) read = readFile(path_);
    }
  }
  switch (read.status) {
    case ReadStatus::ok:
    case ReadStatus::missing:
      cache_ = std::move(read.object);
      cacheStamp_ = read.stamp;
      break;
    case ReadStatus::corrupt:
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

// Locks, re-reads, applies `change` to the object and writes it back. `change` returns false
// when nothing needs writing.
template <typename Change>
bool update(const std::string& path, json& cache, std::int64_t& cacheStamp, Change change) {
  if (Files::makeFolders(Files::parentOf(path)) != 0) return false;
  FileLock lock(path);
  if (!lock.locked()) return false;
  FileRead current = readFile(path);
  switch (current.status) {
    case ReadStatus::ok:
    case ReadStatus::missing:
      break;
    case ReadStatus::corrupt:
      if (!keepAside(path)) return false;  // never write over what we could not read
      current.object = json::object();
      break;
    case ReadStatus::failed:
      return false;
  }
  json object = std::move(current.object);
  if (!change(object)) {
    cache = std::move(object);
    cacheStamp = current.status == ReadStatus::corrupt ? -1 : current.stamp;
    return true;
  }
  const std::string text = object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  if (Files::replaceAtomically(path, text) != 0) return false;
  struct stat st {};
  cacheStamp = ::stat(path.c_str(), &st) == 0 ? stampOf(st) : -1;
  cache = std::move(object);
  return true;
}

}  // namespace

bool DefaultsStore::set(const std::string& key, const json& value) {
  try {
    if (!storable(value)) return false;
    std::lock_guard lock(mutex_);
    return update(path_, cache_, cacheStamp_, [&](json& object) {
      object[key] = value;
      return true;
    });
  } catch (...) {
    return false;
  }
}

bool DefaultsStore::remove(const std::string& key) {
  try {
    std::lock_guard lock(mutex_);
    return update(path_, cache_, cacheStamp_, [&](json& object) { return object.erase(key) > 0; });
  } catch (...) {
    return false;
  }
}

}  // namespace meterly
