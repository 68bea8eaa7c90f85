#pragma once

#include <string>

namespace meterly {

// A private folder "<root>/<prefix>XXXXXX" made by mkdtemp (mode 0700) for one child run. It is
// removed with everything in it when this object ends; links inside are removed, never
// followed.
class WorkFolder {
 public:
  // Throws std::system_error, with "无法创建临时工作目录 " and the root as its text, when the
  // folder cannot be made.
  WorkFolder(const std::string& root, const std::string& prefix);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace meterly
