#pragma once

#include <string>

namespace meterly::OsInfo {

std::string platform();      // "linux"
std::string architecture();  // the machine from uname, e.g. "x86_64", "aarch64"
std::string osVersion();     // the running kernel release from uname

}  // namespace meterly::OsInfo
