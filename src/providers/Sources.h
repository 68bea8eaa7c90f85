#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/logs/UsageEvent.h"
#include "core/model/Date.h"
#include "core/model/ProviderSnapshot.h"

namespace meterly {

// Where the token detail report of a source comes from.
enum class TokenDetailOrigin {
  localLogs,  // the tool's session logs on this machine, recounted on demand
  snapshot,   // it arrives with the source's snapshot (a billing report)
  none,       // the source keeps no per-turn records: an empty report with a note
};

// Everything the app, the store and the command line need to know about one quota source. A
// new source is a folder under providers/ with its fetch, plus one row of the table.
struct SourceDescriptor {
  ProviderKind kind;
  std::string_view storedName;  // the raw value: persisted, and typed on the command line
  std::string_view title;   // "ChatGPT / Codex 订阅"
  // The snapshot of the source; may block, may throw (the dispatcher catches).
  ProviderSnapshot (*fetch)(const ProviderContext& ctx);

  // The token detail page.
  TokenDetailOrigin tokenDetail;
  std::string_view tokenDetailLabel;  // "Codex CLI 日志"
  // The source's name in the page's switcher between the sources of one tab.
  std::string_view tokenSourceTitle;  // "Claude Code 日志"
  // The note of the empty report made while there is no real one; empty for none.
  std::string_view tokenDetailNote;
  // The usage records of the last `days` days (localLogs only).
  std::vector<UsageEvent> (*usageEvents)(int days, Date now);

  // Traits.
  bool needsAdminKey;        // reads the Admin API key of the context
  bool compactWhenNotConfigured;  // the main page shows one line instead of a card
  bool offersTokenHistory;   // the card leads to the token detail page even without today's data
  std::string_view accountLabel;  // the account card's caption of the headline

  Vendor vendor() const { return meterly::vendor(kind); }  // the tab that shows it
};

namespace Sources {

// Every source, in the fixed order codex, claude, anthropicAPI, antigravity.
std::span<const SourceDescriptor> all();
// The row of a kind; nullptr only for a value outside the enumeration.
const SourceDescriptor* find(ProviderKind kind);
const SourceDescriptor& of(ProviderKind kind);  // the first row for such a value

}  // namespace Sources

// The source's display name.
inline std::string_view title(ProviderKind kind) { return Sources::of(kind).title; }

}  // namespace meterly
