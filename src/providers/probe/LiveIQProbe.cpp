#include "providers/probe/LiveIQProbe.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/Whitespace.h"
#include "core/probe/ParsedProbeOutput.h"
#include "core/probe/ProbeGrading.h"
#include "core/update/UpdateChecker.h"
#include "core/util/LooseJson.h"
#include "core/util/WorkFolder.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "providers/antigravity/AntigravityCli.h"

namespace meterly::LiveIQProbe {

namespace {

namespace fs = std::filesystem;

// The absolute entries of a PATH value, in order (empty and relative entries dropped).
std::vector<std::string> absoluteEntries(std::string_view path) {
  std::vector<std::string> entries;
  while (true) {
    const auto colon = path.find(':');
    const std::string_view entry = path.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') entries.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return entries;
}

// The bin folders of the Node versions nvm installed, the newest version first.
std::vector<std::string> nvmBinFolders(const std::string& home) {
  std::vector<std::string> versions;
  std::error_code error;
  for (fs::directory_iterator it(Paths::joinPath(home, ".nvm/versions/node"), error), end;
       !error && it != end; it.increment(error)) {
    versions.push_back(it->path().filename().string());
  }
  std::sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
    const int order = UpdateChecker::compareVersions(a, b);
    return order != 0 ? order > 0 : a > b;
  });
  std::vector<std::string> folders;
  for (const std::string& version : versions) {
    folders.push_back(Paths::joinPath(home, ".nvm/versions/node/" + version + "/bin"));
  }
  return folders;
}

std::string pathOf(const Shell::Environment& environment) {
  const auto found = environment.find("PATH");
  return found == environment.end() ? std::string() : found->second;
}

// The folders of a PATH value that the tool may take any program from (no one else may add one
// there), joined again.
std::string trustedPath(const std::string& path) {
  std::string trusted;
  for (const std::string& entry : absoluteEntries(path)) {
    if (!Shell::closedFolder(entry)) continue;
    if (!trusted.empty()) trusted += ":";
    trusted += entry;
  }
  return trusted;
}

// Stand-ins for the commands that open a page or a URL (this system's and another's); each runs
// /usr/bin/false, which does nothing and fails.
constexpr const char* kOpeners[] = {"open",           "xdg-open",      "gio",
                                    "sensible-browser", "x-www-browser", "www-browser"};

}  // namespace

std::vector<std::string> searchFolders(const std::string& home, const std::string& path) {
  std::vector<std::string> folders;
  const bool hasHome = !home.empty() && home.front() == '/';
  if (hasHome) folders.push_back(Paths::joinPath(home, ".local/bin"));
  folders.push_back("/usr/local/bin");
  if (hasHome) {
    for (const char* relative : {".npm-global/bin", ".bun/bin", ".volta/bin"}) {
      folders.push_back(Paths::joinPath(home, relative));
    }
    for (std::string& folder : nvmBinFolders(home)) folders.push_back(std::move(folder));
  }
  for (std::string& entry : absoluteEntries(path)) {
    if (std::find(folders.begin(), folders.end(), entry) == folders.end()) {
      folders.push_back(std::move(entry));
    }
  }
  return folders;
}

namespace {

// Where the vendor's own source finds its tool, before the search folders; none for a tool that
// is found only there.
std::optional<std::string> installedByItsSource(Vendor vendor, const std::string& home,
                                                const std::string& path) {
  switch (vendor) {
    case Vendor::antigravity: return AntigravityCLI::executable(home, path);
    case Vendor::gpt:
    case Vendor::claude: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> findCLI(Vendor vendor, const Shell::Environment& environment,
                                   const std::string& home) {
  const std::string path = trustedPath(pathOf(environment));
  if (auto found = installedByItsSource(vendor, home, path)) {
    if (Shell::trustedProgram(*found)) return found;
  }
  const std::string name(cliName(vendor));
  for (const std::string& folder : searchFolders(home, path)) {
    std::string candidate = Paths::joinPath(folder, name);
    if (Shell::trustedProgram(candidate)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> arguments(Vendor vendor, const std::string& prompt) {
  switch (vendor) {
    case Vendor::gpt:
      return {"exec", "--skip-git-repo-check", "--sandbox", "read-only", "--json", prompt};
    case Vendor::claude:
      return {"-p", prompt, "--output-format", "json", "--max-turns", "1", "--tools", ""};
    case Vendor::antigravity:
      return {"-p", prompt, "--output-format", "json", "--disable-slash-commands",
              "--print-timeout", "35s"};
  }
  return {};
}

void removeAbandonedFolders(const std::string& root) {
  removeAbandonedWorkFolders(root.empty() ? Paths::runtimeDir() : root, folderPrefix);
}

LiveProbeResult execute(Vendor vendor, const IQChallenge& challenge, Date now,
                        const RunOptions& options) {
  Shell::Environment environment =
      options.environment ? *options.environment : Shell::childEnvironment();
  std::erase_if(environment, [](const auto& entry) { return Shell::isOurSecret(entry.first); });
  const std::string home = options.home.empty() ? Paths::home() : options.home;
  const std::string cli(cliName(vendor));
  const auto tool = findCLI(vendor, environment, home);
  if (!tool) return notInstalledResult(vendor, challenge, now);

  removeAbandonedFolders(options.workRoot);
  std::optional<WorkFolder> folder;
  try {
    folder.emplace(options.workRoot.empty() ? Paths::runtimeDir() : options.workRoot,
                   std::string(folderPrefix));
  } catch (const std::system_error&) {
    return launchFailureResult(vendor, challenge, now);
  }
  // With the folder first on the search path, a tool that tries to open a page or a URL runs a
  // command that does nothing and fails. Without the links the run goes on all the same.
  for (const char* opener : kOpeners) {
    (void)::symlink("/usr/bin/false", Paths::joinPath(folder->path(), opener).c_str());
  }

  // The tool's own folder comes next: a tool installed with a Node version manager finds its
  // node there. Folders that others could plant programs in are left out.
  const std::string inherited = pathOf(environment);
  environment["PATH"] = folder->path() + ":" +
                        trustedPath(fs::path(*tool).parent_path().string() +
                                    ":/usr/local/bin:/usr/bin:/bin:" + inherited);
  environment["BROWSER"] = "/usr/bin/false";
  environment["AGY_CLI_DISABLE_AUTO_UPDATE"] = "true";

  const auto start = std::chrono::steady_clock::now();
  const auto outcome = Shell::run(*tool, arguments(vendor, challenge.prompt), options.timeout,
                                  folder->path(), environment);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  const std::int64_t wallElapsedMs =
      std::max<std::int64_t>(0, saturatingInt64(std::round(took.count())));

  if (!outcome) return launchFailureResult(vendor, challenge, now);
  if (outcome->timedOut && isBlank(outcome->stdoutText)) {
    return timeLimitResult(vendor, challenge, options.timeout, outcome->stderrText, wallElapsedMs,
                           now);
  }
  if (outcome->status != 0 && isBlank(outcome->stdoutText)) {
    return exitFailureResult(vendor, challenge, outcome->status, outcome->stderrText, wallElapsedMs,
                             now);
  }
  return judgeProbe(vendor, cli, challenge, parseOutput(vendor, outcome->stdoutText), wallElapsedMs,
                    now);
}

LiveProbeResult run(Vendor vendor, Date now, const RunOptions& options) {
  return execute(vendor, generateChallenge(), now, options);
}

}  // namespace meterly::LiveIQProbe
