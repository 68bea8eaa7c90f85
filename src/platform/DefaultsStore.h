#pragma once

#include <cstdint>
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
// other's keys. When the file is a symbolic link, the file it leads to is replaced and the link
// stays. A file that cannot be parsed or is larger than 1 MiB is kept aside as
// "<file>.corrupt-<time>" and the store starts empty; a write that would make the file larger
// fails. Temporary files left by interrupted writes are removed when a store is made and before
// each write.
class DefaultsStore {
 public:
  explicit DefaultsStore(std::string path);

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

  // False when the file could not be written (the value is then not stored).
  [[nodiscard]] bool set(const std::string& key, const nlohmann::json& value);
  [[nodiscard]] bool remove(const std::string& key);

 private:
  nlohmann::json load() const;  // the current contents (empty object on a missing file)
  std::string path_;
  mutable std::mutex mutex_;
  mutable nlohmann::json cache_ = nlohmann::json::object();
  mutable std::int64_t cacheStamp_ = -1;
};

}  // namespace meterly
