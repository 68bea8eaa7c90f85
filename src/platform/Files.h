#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace meterly::Files {

// The most a configuration or login file of another tool may hold.
inline constexpr std::size_t configFileLimit = 1024 * 1024;

// The whole content of the regular file at `path` when it holds at most `maxBytes`; absent for a
// missing or unreadable file, a larger one (also one that grows past the limit while it is read),
// and anything that is not a regular file (a folder, a device, a FIFO planted at the path, which
// never holds the caller in open()).
std::optional<std::string> readRegularFile(const std::string& path,
                                           std::size_t maxBytes = configFileLimit);

}  // namespace meterly::Files
