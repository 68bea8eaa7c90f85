// The Codex source: the usage, accounts-check and reset-credit answers, the login file and the
// claims of its tokens. Parts: answer \0 id token \0 access token. Every text the answers give to
// show is clean and bounded.
#include "FuzzSupport.h"
#include "core/model/DistinctNames.h"
#include "core/model/ProviderError.h"
#include "providers/codex/CodexProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view input = fuzz::text(data, size);
  const auto parts = fuzz::parts(input, 3);

  if (const auto answer = fuzz::json(parts[0])) {
    const CodexProvider::WhamResult wham = CodexProvider::parseWham(*answer, fuzz::now);
    FUZZ_CHECK(fuzz::allShown(wham.windows) && fuzz::allShown(wham.metrics));
    // Numbered apart, as every view shows them: still shown text, the isolates kept paired.
    std::vector<QuotaWindow> numberedWindows = wham.windows;
    numberRepeatedTitles(numberedWindows);
    FUZZ_CHECK(fuzz::allShown(numberedWindows));
    FUZZ_CHECK(fuzz::isShownIfPresent(wham.headline) && fuzz::isShownIfPresent(wham.planType));
    const auto check = CodexProvider::parseAccountCheck(
        *answer, parts.size() > 1 ? std::optional<std::string>(parts[1]) : std::nullopt);
    if (check) FUZZ_CHECK(fuzz::isShownIfPresent(check->tier));
    const auto credits = CodexProvider::parseResetCredits(*answer);
    if (credits) FUZZ_CHECK(credits->availableCount >= 1);
    const CodexProvider::JWTMetadata claims = CodexProvider::parseJWTMetadata(
        parts.size() > 1 ? std::optional<std::string>(parts[1]) : std::nullopt,
        std::string(parts.size() > 2 ? parts[2] : parts[0]));
    CodexProvider::resolveMembership(wham, check, claims, fuzz::now);
    CodexProvider::planHeadline(wham.planType, claims.email);
  }
  try {
    const CodexProvider::AuthInfo auth = CodexProvider::parseAuth(input);
    FUZZ_CHECK(!auth.accessToken.empty());
  } catch (const ProviderError&) {
  }
  CodexProvider::displayPlanName(parts[0]);
  CodexProvider::isPaidPlan(parts[0]);
  return 0;
}
