#pragma once

// Finding the log files under the scanner's roots. Not a public header.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "core/logs/LogFileInfo.h"

namespace meterly {
class ThreadTeam;
}

namespace meterly::LogScan {

// One log file the walk found.
struct Found {
  LogFileInfo info;
  dev_t device = 0;
  ino_t inode = 0;
  std::shared_ptr<const std::string> rootKey;  // shared by the files of one root
};

// Every log file under the roots (names in byte order, a folder's content right after the
// folder, hidden names skipped, symbolic links never followed), each file once (by device and
// inode) and each root once (by its canonical path); the canonical paths of the roots that exist
// are returned in `rootKeys`. With a thread team, subfolders are walked in parallel.
std::vector<Found> enumerate(const std::vector<std::string>& roots,
                             std::vector<std::shared_ptr<const std::string>>* rootKeys, ThreadTeam* team);

}  // namespace meterly::LogScan
