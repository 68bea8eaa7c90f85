// A home (or configuration home) at the file system's root, as a service account or a container
// has it: every path made under it starts with one slash, never "//".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/logs/LogPaths.h"
#include "platform/Autostart.h"
#include "platform/DefaultsStore.h"
#include "platform/Paths.h"
#include "providers/antigravity/AntigravityCli.h"
#include "providers/codex/CodexProvider.h"
#include "providers/probe/LiveIQProbe.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

TEST(HomeAtTheRoot, PathsUnderItStartWithOneSlash) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>()> paths;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Codex home", [] { return std::vector{CodexProvider::codexHome("/", {})}; }, {"/.codex"}},
      {"Codex log roots",
       [] { return LogPaths::codexRoots(CodexProvider::codexHome("/", {})); },
       {"/.codex/sessions", "/.codex/archived_sessions"}},
      {"the live probe's search folders",
       [] { return LiveIQProbe::searchFolders("/", ""); },
       {"/.local/bin", "/usr/local/bin", "/.npm-global/bin", "/.bun/bin", "/.volta/bin"}},
      {"the Antigravity tool, also in a PATH entry \"/\"",
       [] { return AntigravityCLI::candidates("/", "/"); },
       {"/.local/bin/agy", "/home/linuxbrew/.linuxbrew/bin/agy", "/usr/local/bin/agy", "/agy"}},
      {"Meterly's settings and autostart entry under a configuration home \"/\"",
       [] {
         test::ScopedEnv env;
         env.set("XDG_CONFIG_HOME", "/");
         return std::vector{Paths::appConfigDir(), DefaultsStore::standardPath(),
                            Autostart::entryPath()};
       },
       {"/meterly", "/meterly/defaults.json", "/autostart/meterly.desktop"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.paths(), c.expected) << c.name;
}

}  // namespace
}  // namespace meterly
