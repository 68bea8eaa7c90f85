#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/logs/UsageEvent.h"
#include "core/model/Date.h"
#include "core/model/ProviderSnapshot.h"
#include "core/model/SourceTraits.h"
#include "platform/SecretStore.h"

namespace meterly {

// How one quota source is read: its fetch and its local logs. What it is called and how it
// behaves is its row of traits in core/model/SourceTraits.h. A new source is a folder under
// providers/ with its fetch, plus one row here and one there.
struct SourceFetch {
  ProviderKind kind;
  // The snapshot of the source; may block, may throw (the dispatcher catches).
  ProviderSnapshot (*fetch)(const ProviderContext& ctx);
  // The usage records of the last `days` days (sources whose token detail is localLogs only).
  std::vector<UsageEvent> (*usageEvents)(int days, Date now);

  const SourceTraits& traits() const { return sourceTraits(kind); }
};

namespace Sources {

// Every source, in the order of ProviderKind.
std::span<const SourceFetch> all();
// The row of a kind; nullptr only for a value outside the enumeration.
const SourceFetch* find(ProviderKind kind);
const SourceFetch& of(ProviderKind kind);  // the first row for such a value

// The secret of a source, read under its traits' account (its environment variable wins when
// set and not blank); absent for a source without one. May block on the keyring.
SecretStore::Lookup lookupSecret(ProviderKind kind);
// Stores the secret of a source under its account, or removes it when given nothing; false when
// the keyring refused or is missing, or the source has no secret. `failure`, when given, then
// receives why, for the log, with any copy of the value masked.
[[nodiscard]] bool storeSecret(ProviderKind kind, const std::optional<std::string>& value,
                               std::string* failure = nullptr);

}  // namespace Sources

}  // namespace meterly
