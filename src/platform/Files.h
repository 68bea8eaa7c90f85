#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace meterly::Files {

// The most a configuration or login file of another tool may hold.
inline constexpr std::size_t configFileLimit = 1024 * 1024;

// The whole content of the regular file at `path` when it holds at most `maxBytes`; absent for a
// missing or unreadable file, a larger one (also one that grows past the limit while it is read),
// and anything that is not a regular file (a folder, a device, a FIFO planted at the path, which
// never holds the caller in open()).
std::optional<std::string> readRegularFile(const std::string& path,
                                           std::size_t maxBytes = configFileLimit);

// The folder part of a path: "/a/b" for "/a/b/c", "/" for "/c", "." for "c".
std::string parentOf(const std::string& path);

// Makes the folder and any missing parents, those with `mode`. 0 when the folder is there now,
// else the errno of the step that failed (ENOTDIR when something else stands at the path).
[[nodiscard]] int makeFolders(const std::string& dir, mode_t mode = 0700);

// Replaces the file at `path` with `text` at once: a temporary file beside it with `mode`,
// written, flushed to disk and renamed over it, then the folder flushed. Readers see the old file
// or the new one, never a part. 0, or the errno of the step that failed; nothing is left behind
// then and the old file stays.
[[nodiscard]] int replaceAtomically(const std::string& path, std::string_view text,
                                    mode_t mode = 0600);

}  // namespace meterly::Files
