#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace meterly::Files {

// The most a configuration or login file of another tool may hold.
inline constexpr std::size_t configFileLimit = 1024 * 1024;

struct ReadOptions {
  std::size_t maxBytes = configFileLimit;
  // False: a symbolic link at the path itself is refused (links in the folders above are still
  // followed).
  bool followLinks = true;
  // True: a longer file gives its first maxBytes instead of nothing (for the kernel's own files
  // under /proc, whose size is not known before they are read).
  bool cutAtLimit = false;
};

struct ReadResult {
  enum class Status { ok, missing, notRegular, tooLarge, failed };
  Status status = Status::failed;
  std::string text;    // the content when ok
  struct stat info {};  // the opened file's status (when it could be opened)
  int error = 0;        // the errno of the step that failed, when one did (missing, failed)
};

// Reads a file that others may be able to write or replace: opened without blocking (a FIFO
// planted at the path never holds the caller in open()), without becoming our terminal, and
// refused unless the opened descriptor is a regular file. A file larger than the limit is never
// read into memory (also one that grows past it while it is read).
ReadResult read(const std::string& path, const ReadOptions& options = {});

// The whole content of the regular file at `path` when it holds at most `maxBytes`; absent for a
// missing or unreadable file, a larger one, and anything that is not a regular file.
std::optional<std::string> readRegularFile(const std::string& path,
                                           std::size_t maxBytes = configFileLimit);

// Whether `path` names an executable regular file (links followed).
bool isExecutableFile(const std::string& path);

// The folder part of a path: "/a/b" for "/a/b/c", "/" for "/c", "." for "c".
std::string parentOf(const std::string& path);

// Makes the folder and any missing parents, those with `mode`. 0 when the folder is there now,
// else the errno of the step that failed (ENOTDIR when something else stands at the path).
[[nodiscard]] int makeFolders(const std::string& dir, mode_t mode = 0700);

// The temporary file of a replacement is `path`, this, and six letters or digits. The infix is
// Meterly's own mark: a file left by an interrupted write can be told from the user's own
// ("defaults.json.tmp-backup") and from another program's temporary file beside it.
inline constexpr std::string_view temporaryInfix = ".meterly-tmp-";

// Replaces the file at `path` with `text` at once: a temporary file beside it with `mode`,
// written, flushed to disk and renamed over it, then the folder flushed. Readers see the old file
// or the new one, never a part. 0, or the errno of the step that failed; nothing is left behind
// then and the old file stays.
[[nodiscard]] int replaceAtomically(const std::string& path, std::string_view text,
                                    mode_t mode = 0600);

}  // namespace meterly::Files
