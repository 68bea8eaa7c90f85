/*
 * Reports a fixed platform name and, from uname, the machine and kernel release; each is "unknown"
 * when uname fails or leaves that field empty.
 */
#include "platform/OsInfo.h"

#include <sys/utsname.h>

namespace meterly::OsInfo {

namespace {

utsname systemName() {
  utsname name{};
  if (::uname(&name) != 0) return utsname{};
  return name;
}

}  // namespace

std::string platform() { return "linux"; }

std::string architecture() {
  std::string machine = systemName().machine;
  return machine.empty() ? "unknown" : machine;
}

std::string osVersion() {
  std::string release = systemName().release;
  return release.empty() ? "unknown" : release;
}

}  // namespace meterly::OsInfo
