#include "platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "base/UniqueFd.h"

namespace meterly::Files {

ReadResult read(const std::string& path, const ReadOptions& options) {
  using Status = ReadResult::Status;
  ReadResult result;
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                    (options.followLinks ? 0 : O_NOFOLLOW);
  const UniqueFd owned(::open(path.c_str(), flags));
  if (!owned) {
    result.status = errno == ENOENT ? Status::missing : Status::failed;
    return result;
  }
  const int fd = owned.get();
  if (::fstat(fd, &result.info) != 0) return result;
  if (!S_ISREG(result.info.st_mode)) {
    result.status = Status::notRegular;
    return result;
  }
  const auto size = static_cast<std::uintmax_t>(result.info.st_size);
  if (size > options.maxBytes && !options.cutAtLimit) {
    result.status = Status::tooLarge;
    return result;
  }

  std::string& text = result.text;
  text.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, options.maxBytes)));
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      text.clear();
      return result;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > options.maxBytes) {
      if (options.cutAtLimit) {
        text.resize(options.maxBytes);
        break;
      }
      text.clear();  // it grew while we read it
      result.status = Status::tooLarge;
      return result;
    }
  }
  result.status = Status::ok;
  return result;
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
  ReadResult result = read(path, {.maxBytes = maxBytes});
  if (result.status != ReadResult::Status::ok) return std::nullopt;
  return std::move(result.text);
}

}  // namespace meterly::Files
