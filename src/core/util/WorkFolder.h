#pragma once

#include <string>
#include <string_view>

namespace meterly {

// A private folder "<root>/<prefix><pid>-<start>-XXXXXX" made by mkdtemp (mode 0700) for one
// child run, named after the process that made it: its id and its start time (clock ticks after
// the system started, from /proc), which tell it from a later process given the same id. It is
// removed with everything in it when this object ends (see removeFolderTree), and also when a
// termination signal ends a command-line mode (Interruption); what a process that was killed
// left, removeAbandonedWorkFolders removes.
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

// Removes the folder at `path` with everything in it. Links are removed, never followed (each
// folder is opened relative to its parent with O_NOFOLLOW | O_DIRECTORY), and a folder whose
// owner permissions were taken away (chmod 000 or 500) gets them back on the way down, so what a
// child left behind can always be removed. True when nothing is left.
[[nodiscard]] bool removeFolderTree(const std::string& path);

// Removes the work folders "<root>/<prefix><pid>-<start>-XXXXXX" whose process is gone (no
// process <pid> runs, or one that started at another time), as removeFolderTree does. Only
// entries named so that are folders (not links) of the current user are touched.
void removeAbandonedWorkFolders(const std::string& root, std::string_view prefix);

}  // namespace meterly
