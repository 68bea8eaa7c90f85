#include "providers/Sources.h"

#include "core/logs/LocalLogScanner.h"
#include "core/util/Secrets.h"
#include "providers/anthropic/AnthropicAPIProvider.h"
#include "providers/antigravity/AntigravityProvider.h"
#include "providers/claude/ClaudeProvider.h"
#include "providers/codex/CodexProvider.h"

namespace meterly::Sources {

namespace {

// One row per source, in the order of ProviderKind. Only the Admin API reads the context; the
// others read their own logins.
constexpr SourceFetch kFetches[] = {
    {.kind = ProviderKind::codex,
     .fetch = [](const ProviderContext&) { return CodexProvider::fetch(); },
     .usageEvents =
         [](int days, Date now) {
           return LocalLogScanner::shared().codexUsageEvents(CodexProvider::codexHome(), days, now);
         }},
    {.kind = ProviderKind::claude,
     .fetch = [](const ProviderContext&) { return ClaudeProvider::fetch(); },
     .usageEvents =
         [](int days, Date now) { return LocalLogScanner::shared().claudeUsageEvents(days, now); }},
    {.kind = ProviderKind::anthropicAPI,
     .fetch =
         [](const ProviderContext& ctx) {
           return AnthropicAPIProvider::fetch(ctx.secret(ProviderKind::anthropicAPI),
                                              ctx.anthropicBudget, Date::now());
         },
     .usageEvents = nullptr},
    {.kind = ProviderKind::antigravity,
     .fetch = [](const ProviderContext&) { return AntigravityProvider::fetch(Date::now()); },
     .usageEvents = nullptr},
};
static_assert(rowsFollowCases(kFetches, &SourceFetch::kind),
              "Sources.cpp: kFetches needs one row per ProviderKind, in its order");

}  // namespace

std::span<const SourceFetch> all() { return kFetches; }

const SourceFetch* find(ProviderKind kind) { return findRowOf(all(), kind); }

const SourceFetch& of(ProviderKind kind) { return rowOf(all(), kind); }

SecretStore::Lookup lookupSecret(ProviderKind kind) {
  const SourceSecret& secret = sourceTraits(kind).secret;
  if (secret.account.empty()) return SecretStore::Lookup();
  return SecretStore::lookup(std::string(secret.account), secret.environmentVariable);
}

bool storeSecret(ProviderKind kind, const std::optional<std::string>& value,
                 std::string* failure) {
  const SourceSecret& secret = sourceTraits(kind).secret;
  if (secret.account.empty()) {
    if (failure != nullptr) *failure = "the source keeps no secret";
    return false;
  }
  std::string why;
  if (SecretStore::set(value, std::string(secret.account), &why)) return true;
  if (failure != nullptr) *failure = value ? maskSecret(std::move(why), *value) : std::move(why);
  return false;
}

}  // namespace meterly::Sources
