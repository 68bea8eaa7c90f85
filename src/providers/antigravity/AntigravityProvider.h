#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ProviderSnapshot.h"
#include "core/util/Http.h"
#include "platform/ProcessTable.h"
#include "providers/antigravity/AntigravityCli.h"
#include "providers/antigravity/AntigravityParsers.h"

// The antigravity source: the Antigravity command-line tool's usage report, or the running
// Antigravity language servers of the current user asked over loopback.
namespace meterly::AntigravityProvider {

// One language-server process of the current user.
struct ServerProcess {
  std::int64_t pid = 0;
  std::string csrf;            // sent with every request to this process; never shown
  std::vector<int> hintPorts;  // ports named on its command line
  bool isExplicitAntigravity = false;

  bool operator==(const ServerProcess&) const = default;
};

// Everything the provider looks at on this machine; tests replace the parts.
struct Options {
  const ProcessTable* processTable = nullptr;  // null: the /proc table
  std::optional<std::uint32_t> user;           // whose processes count; absent: ours
  // Install folders of the desktop app. It counts as running when a process of the user runs
  // an executable inside one of them and "resources/bin/language_server" there is executable.
  std::vector<std::string> desktopAppRoots = defaultDesktopAppRoots();
  // Where to look for the command-line tool; absent: $HOME and $PATH.
  std::optional<std::string> home;
  std::optional<std::string> path;
  AntigravityCLI::Options cli;
  // Settings of the language-server calls: 3 s without progress, 6 s a call at most, the
  // local server's own certificate accepted on 127.0.0.1.
  HttpSession session = languageServerSession();
  // Upper bound of the whole language-server search, so a slow or silent local port cannot
  // hold a refresh up.
  double discoverySeconds = 20;

  static std::vector<std::string> defaultDesktopAppRoots();
  static HttpSession languageServerSession();
};

// The snapshot of the antigravity source; throws ProviderError (or a file-system error of the
// tool's working folder).
ProviderSnapshot fetch(Date now, const Options& options = {});

// Whether the desktop app runs (see Options::desktopAppRoots).
bool desktopAppDetected(const std::vector<ProcessInfo>& processes, std::uint32_t user,
                        const std::vector<std::string>& roots);

// The language-server processes of `user` among `processes`: their command line names
// "language_server", not "windsurf", and a well-formed "csrf_token". Those that name Antigravity
// come first; otherwise the list order stays.
std::vector<ServerProcess> parseProcessList(const std::vector<ProcessInfo>& processes,
                                            std::uint32_t user);

// The value of the argument "--<name>" in a command line: "=value" or " value", bare or in
// single or double quotes. The first occurrence counts.
std::optional<std::string> argValue(std::string_view commandLine, std::string_view name);

// A CSRF token we are willing to put into a header: 1 to 256 characters of letters, digits and
// "-._~+/=".
bool isWellFormedToken(std::string_view token);

// One probe of one server port over one scheme ("https" or "http"): the quota summary, the user
// status and, when neither gave a window, the model configurations, merged into one snapshot.
// Never throws; a snapshot comes without error text. No call starts after `deadline`, and none
// runs past it.
struct ProbeResult {
  std::optional<ProviderSnapshot> snapshot;
  std::optional<std::string> error;
};
ProbeResult probeEndpoint(const std::string& scheme, int port, const std::string& csrf, Date now,
                          const HttpSession& session,
                          std::chrono::steady_clock::time_point deadline);

}  // namespace meterly::AntigravityProvider
