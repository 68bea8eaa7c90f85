// The Antigravity source: the language server's answers, the command-line tool's usage report
// and its version text, and the command lines the servers are found by. Every text they give to
// show is clean and bounded.
#include "FuzzSupport.h"
#include "core/model/ProviderError.h"
#include "providers/antigravity/AntigravityProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view input = fuzz::text(data, size);
  if (const auto answer = fuzz::json(input)) {
    const auto summary = AntigravityProvider::parseQuotaSummary(*answer);
    FUZZ_CHECK(fuzz::allShown(summary.windows) && fuzz::isShownIfPresent(summary.tier));
    const auto status = AntigravityProvider::parseUserStatus(*answer);
    FUZZ_CHECK(fuzz::allShown(status.windows) && fuzz::allShown(status.metrics));
    FUZZ_CHECK(fuzz::isShownIfPresent(status.headline) && fuzz::isShownIfPresent(status.planType));
    for (const ExpiryInfo& expiry : status.expiries) FUZZ_CHECK(fuzz::isShownText(expiry.label));
    FUZZ_CHECK(fuzz::allShown(AntigravityProvider::parseModelConfigs(*answer)));
  }
  try {
    FUZZ_CHECK(fuzz::allShown(AntigravityCLI::parseReport(input, fuzz::now)));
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
