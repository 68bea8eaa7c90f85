#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Date.h"
#include "core/model/ProviderKind.h"
#include "core/probe/IQChallenge.h"
#include "core/probe/LiveProbeResult.h"
#include "core/util/Shell.h"

namespace meterly::LiveIQProbe {

// What a probe run reads of its surroundings; tests narrow it.
struct RunOptions {
  // The user's home folder, below which the tools' install folders are looked for; empty = ours.
  std::string home;
  // Our environment; absent = the process's. Our own secrets never reach the tool either way.
  std::optional<Shell::Environment> environment;
  // Where the private working folder is made; empty = $XDG_RUNTIME_DIR, else the temporary
  // folder.
  std::string workRoot;
  // Seconds the tool may run before it is stopped (then its process group is killed after the
  // runner's grace).
  double timeout = 40;
};

// Folders searched for a tool, in order: ~/.local/bin, /usr/local/bin, ~/.npm-global/bin,
// ~/.bun/bin, ~/.volta/bin, the bin folder of each ~/.nvm/versions/node entry (newest version
// first), then each absolute entry of `path`; each folder once. The home folders only when `home`
// is absolute.
std::vector<std::string> searchFolders(const std::string& home, const std::string& path);

// The vendor's command-line tool (its row's cliName: "codex", "claude", "agy"): for Antigravity
// first where the Antigravity source finds it, then the first executable file of that name in
// searchFolders(home, PATH of `environment`).
std::optional<std::string> findCLI(Vendor vendor, const Shell::Environment& environment,
                                   const std::string& home);

// The tool's arguments for one non-interactive, read-only reply to `prompt` (one argument).
std::vector<std::string> arguments(Vendor vendor, const std::string& prompt);

// The start of the names of the probe's private folders (see WorkFolder).
inline constexpr std::string_view folderPrefix = "meterly-probe-";

// Removes the private folders that probes of processes that are gone (killed, crashed) left in
// `root` (empty = $XDG_RUNTIME_DIR, else the temporary folder): what the app does at its start.
void removeAbandonedFolders(const std::string& root = {});

// Runs the vendor's tool once on the challenge in a fresh private folder (mode 0700, removed
// afterwards without following links; the folders that probes of processes that are gone left
// there are removed first), without a shell, and grades its reply. The tool is killed when this
// process ends, however it ends. Never throws:
// a missing tool, one that cannot start and one that fails are results too. Blocks for up to the
// time limit plus the runner's kill grace.
LiveProbeResult execute(Vendor vendor, const IQChallenge& challenge, Date now,
                        const RunOptions& options = {});

// The same on a fresh random challenge: what the diagnosis's probe option and the panel's probe
// button run.
LiveProbeResult run(Vendor vendor, Date now, const RunOptions& options = {});

}  // namespace meterly::LiveIQProbe
