// The Claude Code source: the OAuth usage answer and the credentials file. Every text they give
// to show is clean and bounded.
#include "FuzzSupport.h"
#include "core/model/ProviderError.h"
#include "providers/claude/ClaudeProvider.h"
#include "providers/claude/ClaudeText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view input = fuzz::text(data, size);
  if (const auto answer = fuzz::json(input)) {
    FUZZ_CHECK(fuzz::allShown(ClaudeProvider::parseOAuthUsage(*answer)));
    ClaudeProvider::membershipDate(*answer);
  }
  try {
    const ClaudeProvider::Credentials credentials = ClaudeProvider::parseCredentials(input);
    FUZZ_CHECK(!credentials.accessToken.empty());
    FUZZ_CHECK(fuzz::isShownIfPresent(credentials.subscription));
    FUZZ_CHECK(fuzz::isShownIfPresent(credentials.rateLimitTier));
    ClaudeProvider::planHeadline(credentials);
  } catch (const ProviderError&) {
  }
  ClaudeText::tierMultiplier(input);
  return 0;
}
