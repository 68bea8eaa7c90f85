// The Antigravity source: the language server's answers, the command-line tool's usage report
// and its version text, and the command lines the servers are found by.
#include "FuzzSupport.h"
#include "core/model/ProviderError.h"
#include "providers/antigravity/AntigravityProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view input = fuzz::text(data, size);
  if (const auto answer = fuzz::json(input)) {
    AntigravityProvider::parseQuotaSummary(*answer);
    AntigravityProvider::parseUserStatus(*answer);
    AntigravityProvider::parseModelConfigs(*answer);
  }
  try {
    AntigravityCLI::parseReport(input, fuzz::now);
  } catch (const ProviderError&) {
  }
  AntigravityCLI::supportsUsageReport(input);

  ProcessInfo process;
  process.pid = 42;
  process.commandLine = std::string(input);
  for (const auto part : fuzz::parts(input, 16)) process.arguments.emplace_back(part);
  for (const auto& server : AntigravityProvider::parseProcessList({process}, 0)) {
    FUZZ_CHECK(AntigravityProvider::isWellFormedToken(server.csrf));
    for (int port : server.hintPorts) FUZZ_CHECK(port > 0 && port <= 65535);
  }
  AntigravityProvider::argValue(input, "csrf_token");
  AntigravityProvider::argValue(input, "extension_server_port");
  return 0;
}
