#include "core/util/WorkFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace meterly {

WorkFolder::WorkFolder(const std::string& root, const std::string& prefix) {
  std::string pattern = root + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    throw std::system_error(errno, std::generic_category(), "无法创建临时工作目录 " + root);
  }
  path_ = std::move(pattern);
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);  // removes links, never what they point to
}

}  // namespace meterly
