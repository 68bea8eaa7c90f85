#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ProviderSnapshot.h"

namespace meterly::AntigravityCLI {

// Limits of one usage report; tests shorten them.
struct Options {
  double versionTimeout = 8;  // seconds for "agy --version"
  double reportTimeout = 25;  // seconds for the usage report
  // Where the private working folder is made; empty = $XDG_RUNTIME_DIR, else the temporary
  // folder.
  std::string workRoot;
};

// The places looked at for "agy", in order: ~/.local/bin, the Linuxbrew prefix, /usr/local/bin,
// then each absolute entry of `path` (relative and empty entries are ignored), each path once.
std::vector<std::string> candidates(const std::string& home, const std::string& path);

// The first candidate that may be run: an executable regular file that no one but us or root
// could have put there (Shell::trustedProgram).
std::optional<std::string> executable(const std::string& home, const std::string& path);
// The same for the current user's home folder and PATH.
std::optional<std::string> executable();

// Whether the text printed by "agy --version" names a version that can print a usage report:
// exactly three dot-separated numbers (white space around allowed), not lower than 1.1.11.
bool supportsUsageReport(std::string_view versionText);

// Runs the tool once for its usage report, in a private working folder from which it can open
// neither a browser nor an update, and returns the snapshot. Blocks for up to the two time-outs.
// Throws ProviderError, or std::system_error when the working folder cannot be made.
ProviderSnapshot fetch(const std::string& toolPath, Date now, const Options& options = {});

// Turns the JSON report printed by the tool into a snapshot; throws ProviderError::failed.
ProviderSnapshot parseReport(std::string_view bytes, Date now);

}  // namespace meterly::AntigravityCLI
