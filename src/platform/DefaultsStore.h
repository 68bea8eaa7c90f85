#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace meterly {

// The user defaults: one JSON object in a file (typed values: bool, integer, double, string,
// string array, dictionary). Every write takes an exclusive lock on the file (waiting its turn
// for at most 5 s), re-reads it, changes the one key and replaces the file atomically (temporary
// file, fsync, rename) with mode 0600, so the app and a command-line mode never clobber each
// other's keys. A file that cannot be parsed or is larger than 1 MiB is looked at once more a
// moment later (an editor or a shell may be rewriting it in place); one still unreadable then is
// kept aside as "<file>.corrupt-<time>" and the store starts empty. A write that would make the
// file larger fails. Temporary files left by interrupted writes (named with Meterly's own mark,
// Files::temporaryInfix) are removed when a store is made and before each write; no other file
// is.
//
// A symbolic link at the path (settings kept in a dotfiles repository) is read and written
// through: a write replaces the file the link finally leads to, atomically in that file's own
// folder and keeping its permissions, and every link stays as it is. A file behind the link that
// cannot be parsed is never written, renamed or truncated: the link itself is kept aside, and a
// file of our own takes its place. So is a link that leads nowhere, at the first write (nothing
// is made at its other end). One that cannot be followed (a loop, a folder we may not enter) or
// leads to a file we may not write refuses the write and is left as it is.
//
// Nothing here is logged: a write says why it failed, and the files set aside are kept for the
// caller to collect (`takeKeptAside`), so that the app can tell the user.
class DefaultsStore {
 public:
  // Why a write was refused.
  enum class Failure {
    none,
    tooLarge,     // the file would grow past 1 MiB
    permission,   // the folder or the file may not be written
    readOnly,     // the file system holding it is mounted read-only
    noSpace,      // the disk or the user's quota is full
    busy,         // another process held the lock past the wait
    notStorable,  // the value holds something JSON cannot carry (NaN, infinity)
    notRegular,   // the file (or the one its link leads to) is a folder, a FIFO or a device
    other,        // any other error of the file system (`code` tells which)
  };
  struct WriteResult {
    Failure failure = Failure::none;
    int code = 0;  // the errno of the step that failed, when there was one
    explicit operator bool() const { return failure == Failure::none; }
  };

  // What is done between the two looks at a file that does not parse; by default a wait of
  // `secondLookDelay`. Tests pass their own, to change the file between the two reads.
  using Pause = std::function<void()>;
  static constexpr std::chrono::milliseconds secondLookDelay{150};

  explicit DefaultsStore(std::string path, Pause beforeSecondLook = {});

  // $XDG_CONFIG_HOME/meterly/defaults.json, else ~/.config/meterly/defaults.json.
  static DefaultsStore& standard();
  static std::string standardPath();

  const std::string& path() const { return path_; }

  // Reads see the file as it is now (re-read when it changed on disk).
  std::optional<nlohmann::json> value(const std::string& key) const;
  std::optional<bool> boolean(const std::string& key) const;
  std::optional<std::int64_t> integer(const std::string& key) const;
  std::optional<double> number(const std::string& key) const;  // integer or double
  std::optional<std::string> string(const std::string& key) const;
  std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
  std::optional<nlohmann::json> dictionary(const std::string& key) const;  // a JSON object

  // False (with the reason) when the file could not be written; the value is then not stored.
  [[nodiscard]] WriteResult set(const std::string& key, const nlohmann::json& value);
  [[nodiscard]] WriteResult remove(const std::string& key);

  // The names the unreadable files were kept under since the last call, oldest first.
  std::vector<std::string> takeKeptAside();

 private:
  nlohmann::json load() const;  // the current contents (empty object on a missing file)
  std::string path_;
  Pause beforeSecondLook_;
  mutable std::vector<std::string> keptAside_;
  mutable std::mutex mutex_;
  mutable nlohmann::json cache_ = nlohmann::json::object();
  mutable std::int64_t cacheStamp_ = -1;
};

}  // namespace meterly
