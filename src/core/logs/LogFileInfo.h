#pragma once

#include <cstdint>
#include <string>

#include "core/model/Date.h"

namespace meterly {

// One discovered session-log file: where it is, when it was last modified and how long it is.
struct LogFileInfo {
  std::string path;
  Date mtime;
  std::int64_t size = 0;

  bool operator==(const LogFileInfo&) const = default;
};

}  // namespace meterly
