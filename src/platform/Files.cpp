/*
 * Reads a regular file whole within a byte limit, creates a chain of folders, and replaces a file
 * atomically. `read` opens, checks the kind and size with fstat, then reads in 16 KiB chunks while
 * re-checking the limit. `replaceAtomically` writes a temporary beside the target, fsyncs it,
 * renames it over the target, then fsyncs the folder.
 */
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
  // O_NONBLOCK keeps the open of a FIFO from hanging, and O_NOFOLLOW makes a link at the path fail
  // to open.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                    (options.followLinks ? 0 : O_NOFOLLOW);
  const UniqueFd owned(::open(path.c_str(), flags));
  if (!owned) {
    result.error = errno;
    // Only ENOENT counts as missing; every other open error is failed.
    result.status = result.error == ENOENT ? Status::missing : Status::failed;
    return result;
  }
  const int fd = owned.get();
  if (::fstat(fd, &result.info) != 0) {
    result.error = errno;
    return result;
  }
  if (!S_ISREG(result.info.st_mode)) {
    result.status = Status::notRegular;
    return result;
  }
  const auto size = static_cast<std::uintmax_t>(result.info.st_size);
  // A file larger than the limit is refused before any read unless cutAtLimit is set; then only
  // the first maxBytes are kept.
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
      result.error = errno;
      text.clear();
      return result;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // The file may grow after fstat, so the limit is checked again per chunk: with maxBytes 20000,
    // the second chunk brings 32768 bytes, and a cut leaves 20000.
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

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int makeFolders(const std::string& dir, mode_t mode) {
  struct stat st {};
  // A path that exists but is not a folder stops the whole chain with ENOTDIR.
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  const std::string parent = parentOf(dir);
  if (parent != dir) {
    if (const int failure = makeFolders(parent, mode); failure != 0) return failure;
  }
  // EEXIST is success: another process may create the folder between stat and mkdir.
  if (::mkdir(dir.c_str(), mode) != 0) return errno == EEXIST ? 0 : errno;
  ::chmod(dir.c_str(), mode);  // whatever the umask took away
  return 0;
}

namespace {

bool writeAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero-byte write sets no errno, so EIO is set for the caller to report.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int replaceAtomically(const std::string& path, std::string_view text, mode_t mode) {
  // The temporary sits in the target's own folder, so the rename stays on one file system.
  std::string temporary = path + std::string(temporaryInfix) + "XXXXXX";
  UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) return errno;
  int failure = 0;
  if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), text) || ::fsync(fd.get()) != 0) {
    failure = errno;
  }
  if (::close(fd.release()) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return failure;
  }
  const UniqueFd folder(::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // This makes the rename itself durable; its failure is ignored, since the file is already in
  // place.
  if (folder) ::fsync(folder.get());
  return 0;
}

}  // namespace meterly::Files
