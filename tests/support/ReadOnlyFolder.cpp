#include "support/ReadOnlyFolder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace meterly::test {

ReadOnlyFolder::ReadOnlyFolder(const std::string& folder) {
  homeNamespace_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  workingFolder_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (homeNamespace_ < 0 || workingFolder_ < 0) return;
  // A namespace of the thread's own (the file system attributes it shared with the other
  // threads become its own too).
  if (::unshare(CLONE_NEWNS) != 0) return;
  entered_ = true;
  // Nothing mounted here reaches the namespace we came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
  // A remount keeps the flags the mount has (a namespace may not drop them).
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return;
  unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY;
  if (vfs.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (vfs.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (vfs.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (vfs.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (vfs.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (vfs.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  made_ = ::mount(nullptr, folder.c_str(), nullptr, flags, nullptr) == 0;
}

ReadOnlyFolder::~ReadOnlyFolder() {
  // Going back sets the working folder to the namespace's root: put the old one back.
  if (entered_ && ::setns(homeNamespace_, CLONE_NEWNS) == 0) (void)::fchdir(workingFolder_);
  if (homeNamespace_ >= 0) ::close(homeNamespace_);
  if (workingFolder_ >= 0) ::close(workingFolder_);
}

}  // namespace meterly::test
