#pragma once

// The short texts a piece of a log file names, by id. Not a public header.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace meterly::SessionLogParser {

// Short texts (model names, project names, efforts) of a piece of a file or of a whole file, by
// id; id 0 stands for "no text" (the empty text). The texts themselves are the process's shared
// copies (SharedName::intern), so a table holds one address per text and tables map into each
// other by address. Most lines repeat the previous line's names, so the last hit is tried first;
// a file names a few texts, so they are searched in order until there are many. An empty table
// allocates nothing.
class NameTable {
 public:
  NameTable() = default;
  NameTable(const NameTable& other);
  NameTable& operator=(const NameTable& other);
  NameTable(NameTable&&) noexcept = default;
  NameTable& operator=(NameTable&&) noexcept = default;
  std::uint32_t intern(std::string_view text);
  std::uint32_t intern(const std::string* shared);  // a text of another table
  std::string_view text(std::uint32_t id) const {
    return id == 0 ? std::string_view() : std::string_view(*texts_[id - 1]);
  }
  // The shared copy of a text (null for id 0).
  const std::string* shared(std::uint32_t id) const { return id == 0 ? nullptr : texts_[id - 1]; }
  std::optional<std::string> optionalText(std::uint32_t id) const;
  std::size_t size() const { return texts_.size() + 1; }
  void clear() {  // keeps the room it has
    texts_.clear();
    index_.reset();
    last_ = 0;
  }

 private:
  static constexpr std::size_t kIndexFrom = 16;  // texts searched in order below this many
  std::uint32_t add(const std::string* shared);
  std::vector<const std::string*> texts_;  // ids 1, 2, ...
  std::unique_ptr<std::unordered_map<std::string_view, std::uint32_t>> index_;
  std::uint32_t last_ = 0;
};

}  // namespace meterly::SessionLogParser
