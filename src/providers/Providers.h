#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/alerts/UsageAlertEngine.h"
#include "core/logs/LocalUsageSummary.h"
#include "core/model/ProviderSnapshot.h"

namespace meterly::Providers {

// The most quota windows a source's snapshot keeps (the first ones, in the source's order): the
// panel could not show hundreds, and the windows of every source together fit in the memory of
// the alerts, so that a window still shown is never forgotten and notified again.
inline constexpr std::size_t maxWindowsPerSource = UsageAlertEngine::maxWindowsPerSource;

// The snapshot of one source. Never throws: a provider's failure becomes a snapshot with state
// notConfigured or error and the failure's text as message. Calls for different kinds may run
// at the same time (each blocks its caller).
ProviderSnapshot snapshot(ProviderKind kind, const ProviderContext& ctx);

// Runs one provider fetch and turns whatever it throws into a failure snapshot of `kind`: a
// ProviderError keeps its state and text, any other error gives state error with its what().
// Key-like strings in the message, thrown or returned, are masked (maskKeyLikeStrings).
// The snapshot keeps at most maxWindowsPerSource windows, and windows that share a title are
// numbered (numberRepeatedTitles).
ProviderSnapshot guarded(ProviderKind kind, const std::function<ProviderSnapshot()>& fetch);

// The failure snapshot of a kind: nothing but kind, state, message and updatedAt.
ProviderSnapshot failureSnapshot(ProviderKind kind, SnapshotState state, ShownText message,
                                 Date now);

// Puts a tool's local session-log figures on its snapshot: when the logs saw tokens or requests
// in the last 7 days, today's tally and estimated cost and the tally of "近 7 天"; and, after the
// snapshot's own metrics, the local metric rows. True when the logs saw such activity.
bool addLocalUsage(ProviderSnapshot& snapshot, const LocalUsageSummary& summary);

}  // namespace meterly::Providers
