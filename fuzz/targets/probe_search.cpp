// Where the live probe looks for a command-line assistant: the PATH value and the version folders
// nvm installed, newest first (parts: PATH value \0 one folder name a line).
#include <algorithm>
#include <filesystem>
#include <set>

#include "FuzzSupport.h"
#include "core/diagnosis/DiagnosisText.h"
#include "core/update/UpdateChecker.h"
#include "providers/probe/LiveIQProbe.h"

using namespace meterly;

namespace {

namespace fs = std::filesystem;

// The input's folder names that a folder can have, at most 40 of them.
std::set<std::string> folderNames(std::string_view lines) {
  std::set<std::string> names;
  for (const std::string_view line : DiagnosisText::splitLines(lines)) {
    if (names.size() == 40) break;
    if (line == "." || line == ".." || line.size() > 200 ||
        line.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
      continue;
    }
    names.emplace(line);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto parts = fuzz::parts(input, 2);
  const std::string path(parts[0]);

  const std::string home = fuzz::scratchFolder() + "/home";
  const std::string node = home + "/.nvm/versions/node";
  std::error_code ignored;
  fs::remove_all(home, ignored);
  fs::create_directories(node, ignored);
  std::set<std::string> versions;
  for (const std::string& name : folderNames(parts.size() > 1 ? parts[1] : "")) {
    if (fs::create_directory(node + "/" + name, ignored)) versions.insert(name);
  }

  const std::vector<std::string> folders = LiveIQProbe::searchFolders(home, path);
  // Every folder absolute and once.
  std::set<std::string> seen;
  for (const std::string& folder : folders) {
    FUZZ_CHECK(!folder.empty() && folder.front() == '/');
    FUZZ_CHECK(seen.insert(folder).second);
  }
  // The folders of the home and of each nvm version, newest version first; then every absolute
  // entry of PATH not searched before, in PATH's order.
  std::vector<std::string> expected = LiveIQProbe::searchFolders(home, "");
  std::vector<std::string> order;
  const std::string prefix = node + "/";
  for (const std::string& folder : expected) {
    if (folder.starts_with(prefix) && folder.ends_with("/bin")) {
      order.push_back(folder.substr(prefix.size(), folder.size() - prefix.size() - 4));
    }
  }
  FUZZ_CHECK(std::set<std::string>(order.begin(), order.end()) == versions);
  FUZZ_CHECK(order.size() == versions.size());
  for (std::size_t i = 1; i < order.size(); ++i) {
    FUZZ_CHECK(UpdateChecker::compareVersions(order[i - 1], order[i]) >= 0);
  }
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t colon = std::min(path.find(':', start), path.size());
    std::string entry = path.substr(start, colon - start);
    start = colon + 1;
    if (entry.empty() || entry.front() != '/') continue;
    if (std::find(expected.begin(), expected.end(), entry) == expected.end()) {
      expected.push_back(std::move(entry));
    }
  }
  FUZZ_CHECK(folders == expected);

  // Without an absolute home only PATH and the shared folder are searched.
  for (const std::string& relative : {std::string(), std::string("home")}) {
    for (const std::string& folder : LiveIQProbe::searchFolders(relative, path)) {
      FUZZ_CHECK(folder == "/usr/local/bin" || path.find(folder) != std::string::npos);
    }
  }
  return 0;
}
