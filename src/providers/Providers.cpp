#include "providers/Providers.h"

#include <exception>

#include "core/model/ProviderError.h"
#include "providers/claude/ClaudeProvider.h"

namespace meterly::Providers {

namespace {

// Each source's provider; a source whose provider is not built yet fails with a short text.
ProviderSnapshot fetch(ProviderKind kind, const ProviderContext& ctx) {
  (void)ctx;
  switch (kind) {
    case ProviderKind::claude:
      return ClaudeProvider::fetch();
    case ProviderKind::codex:
    case ProviderKind::anthropicAPI:
    case ProviderKind::antigravity:
      break;
  }
  throw ProviderError::failed("该数据源暂未接入");
}

}  // namespace

ProviderSnapshot failureSnapshot(ProviderKind kind, SnapshotState state, std::string message,
                                 Date now) {
  ProviderSnapshot snapshot;
  snapshot.kind = kind;
  snapshot.state = state;
  snapshot.message = std::move(message);
  snapshot.updatedAt = now;
  return snapshot;
}

ProviderSnapshot snapshot(ProviderKind kind, const ProviderContext& ctx) {
  try {
    return fetch(kind, ctx);
  } catch (const ProviderError& error) {
    const auto state = error.kind() == ProviderError::Kind::notConfigured
                           ? SnapshotState::notConfigured
                           : SnapshotState::error;
    return failureSnapshot(kind, state, error.message(), Date::now());
  } catch (const std::exception& error) {
    return failureSnapshot(kind, SnapshotState::error, error.what(), Date::now());
  } catch (...) {
    return failureSnapshot(kind, SnapshotState::error, "未知错误", Date::now());
  }
}

}  // namespace meterly::Providers
