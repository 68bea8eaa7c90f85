#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/UniqueFd.h"

namespace meterly::Files {

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
  // O_NONBLOCK keeps a FIFO at the path from holding us in open(); it is refused below.
  const UniqueFd owned(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!owned) return std::nullopt;
  const int fd = owned.get();

  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return std::nullopt;

  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > maxBytes) return std::nullopt;  // it grew while we read it
  }
  return text;
}

}  // namespace meterly::Files
