#include "providers/Providers.h"

#include <exception>

#include "base/OutsideText.h"
#include "base/ShownText.h"
#include "core/alerts/UsageAlertEngine.h"
#include "core/model/DistinctNames.h"
#include "core/logs/LocalLogSummaries.h"
#include "core/model/ProviderError.h"
#include "core/util/Secrets.h"
#include "providers/Sources.h"

namespace meterly::Providers {

namespace {

// The source's own fetch, from its descriptor.
ProviderSnapshot fetch(ProviderKind kind, const ProviderContext& ctx) {
  const SourceFetch* source = Sources::find(kind);
  if (source == nullptr) throw ProviderError::failed("未知数据源");  // outside the enumeration
  return source->fetch(ctx);
}

// A failure's text as the snapshot shows it: plain text without key-like strings.
ShownText shownFailure(std::string_view text) {
  return ShownText::clean(maskKeyLikeStrings(cleanOutsideText(text)));
}

}  // namespace

ProviderSnapshot failureSnapshot(ProviderKind kind, SnapshotState state, ShownText message,
                                 Date now) {
  ProviderSnapshot snapshot;
  snapshot.kind = kind;
  snapshot.state = state;
  snapshot.message = std::move(message);
  snapshot.updatedAt = now;
  return snapshot;
}

static_assert(maxWindowsPerSource * allCases<ProviderKind>().size() <=
                  UsageAlertEngine::maxStoredStates,
              "Providers.cpp: UsageAlertEngine::maxStoredStates (core/alerts/UsageAlertEngine.h) "
              "must hold maxWindowsPerSource windows of every ProviderKind");

ProviderSnapshot guarded(ProviderKind kind, const std::function<ProviderSnapshot()>& fetch) {
  // Messages may quote an answer or a tool: shown as outside text is, and without anything
  // that looks like a key.
  try {
    ProviderSnapshot snapshot = fetch();
    if (snapshot.message) snapshot.message = shownFailure(*snapshot.message);
    if (snapshot.windows.size() > maxWindowsPerSource) {
      snapshot.windows.resize(maxWindowsPerSource);
    }
    // The panel, the command line and the alerts tell every window apart by its title.
    numberRepeatedTitles(snapshot.windows);
    return snapshot;
  } catch (const ProviderError& error) {
    const auto state = error.kind() == ProviderError::Kind::notConfigured
                           ? SnapshotState::notConfigured
                           : SnapshotState::error;
    return failureSnapshot(kind, state, shownFailure(error.message()), Date::now());
  } catch (const std::exception& error) {
    return failureSnapshot(kind, SnapshotState::error, shownFailure(error.what()), Date::now());
  } catch (...) {
    return failureSnapshot(kind, SnapshotState::error, ShownText::literal("未知错误"), Date::now());
  }
}

bool addLocalUsage(ProviderSnapshot& snapshot, const LocalUsageSummary& summary) {
  const bool activity = summary.last7Days.totalTokens() != 0 || summary.last7Days.requests != 0;
  if (activity) {
    snapshot.todayTokens = summary.today;
    snapshot.todayEstimatedCostUSD = summary.todayCostUSD;
    snapshot.periodTokensLabel = ShownText::literal("近 7 天");
    snapshot.periodTokens = summary.last7Days;
  }
  for (Metric& metric : LocalLogSummaries::metrics(summary)) {
    snapshot.metrics.push_back(std::move(metric));
  }
  return activity;
}

ProviderSnapshot snapshot(ProviderKind kind, const ProviderContext& ctx) {
  return guarded(kind, [&] { return fetch(kind, ctx); });
}

}  // namespace meterly::Providers
