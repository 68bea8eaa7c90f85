#pragma once

#include <string>

namespace meterly::test {

// While it lives, the calling thread sees `folder` on a read-only file system (writes there fail
// with EROFS), as a folder on a read-only mount: the thread enters a mount namespace of its own
// in which the folder is bound read-only onto itself, and goes back to its old namespace (and
// working folder) when this goes. Other threads and processes see nothing of it. It needs
// CAP_SYS_ADMIN (tests run as root); without it nothing changes and `made()` is false.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& folder);
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  ~ReadOnlyFolder();

  bool made() const { return made_; }

 private:
  int homeNamespace_ = -1;  // the namespace the thread came from
  int workingFolder_ = -1;  // its working folder then
  bool entered_ = false;
  bool made_ = false;
};

}  // namespace meterly::test
