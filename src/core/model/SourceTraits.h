#pragma once

#include <span>
#include <string_view>

#include "core/model/ProviderKind.h"

namespace meterly {

// Where the token detail report of a source comes from.
enum class TokenDetailOrigin {
  localLogs,  // the tool's session logs on this machine, recounted on demand
  snapshot,   // it arrives with the source's snapshot (a billing report)
  none,       // the source keeps no per-turn records: an empty report with a note
};

// What a card offers once a source's limit is reached (a membership that ended always offers a
// renewal first).
enum class LimitAction {
  topup,                // buy extra credits
  upgradeBelowTopTier,  // an upgrade, unless the plan is the top tier already (then a top-up)
};

// The secret a source reads: a key the user gives, kept in the keyring. A source without one has
// an empty account.
struct SourceSecret {
  std::string_view account;  // the keyring item's account attribute; stored: never change it
  // A variable of the environment that, set and not blank, is used instead of the stored item.
  std::string_view environmentVariable;
  std::string_view title;  // the settings card that holds the key: "Anthropic Admin API Key"
};

// What the app, the store and the command line know about one quota source, apart from how it is
// fetched (providers/Sources.h). Adding a source is one row here and one there.
struct SourceTraits {
  ProviderKind kind;
  std::string_view storedName;  // the raw value: persisted, and typed on the command line
  std::string_view title;       // "ChatGPT / Codex 订阅"

  // The windows that count for alerts, the tray and the exhaustion test are those whose title
  // contains this word (any case), when some do; empty: every window.
  std::string_view primaryWindowWord;
  LimitAction limitAction;

  // The token detail page.
  TokenDetailOrigin tokenDetail;
  std::string_view tokenDetailLabel;  // "Codex CLI 日志"
  // The source's name in the page's switcher between the sources of one tab.
  std::string_view tokenSourceTitle;  // "Claude Code 日志"
  // The note of the empty report made while there is no real one; empty for none.
  std::string_view tokenDetailNote;

  bool compactWhenNotConfigured;  // the main page shows one line instead of a card
  bool offersTokenHistory;  // the card leads to the token detail page even without today's data
  std::string_view accountLabel;  // the account card's caption of the headline
  SourceSecret secret;

  bool hasSecret() const { return !secret.account.empty(); }
  Vendor vendor() const { return meterly::vendor(kind); }  // the tab that shows it
};

// The row of `kind` in a table of rows with a `kind` field, in the order of ProviderKind; nullptr
// only for a value outside the enumeration.
template <typename Row>
const Row* findRowOf(std::span<const Row> rows, ProviderKind kind) {
  for (const Row& row : rows) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

// The row of `kind`, else the first row (for a value outside the enumeration).
template <typename Row>
const Row& rowOf(std::span<const Row> rows, ProviderKind kind) {
  const Row* row = findRowOf(rows, kind);
  return row != nullptr ? *row : rows.front();
}

// Every source's traits, in the order of ProviderKind.
std::span<const SourceTraits> allSourceTraits();
// The row of a kind; nullptr only for a value outside the enumeration.
const SourceTraits* findSourceTraits(ProviderKind kind);
const SourceTraits& sourceTraits(ProviderKind kind);  // the first row for such a value

// The source's display name.
inline std::string_view title(ProviderKind kind) { return sourceTraits(kind).title; }

}  // namespace meterly
