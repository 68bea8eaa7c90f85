#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/ShownText.h"
#include "core/logs/TokenDetailReport.h"
#include "core/model/Date.h"
#include "core/model/HashCombine.h"
#include "core/model/ProviderKind.h"
#include "core/model/TokenTally.h"
#include "core/model/Uuid.h"

namespace meterly {

// Every text of a snapshot that is shown (titles, labels, values, notes, headline, message,
// plan) is a ShownText: a parser cannot fill one without cleaning and bounding what it read.

// A window with at most this much of its quota left (percent) is used up: shown as "used up"
// and alerted as exhausted.
inline constexpr double kUsedUpRemainingPercent = 0.5;

// Whether a remaining share (percent, 100 minus the used share) is used up; NaN is not.
constexpr bool isUsedUp(double remainingPercent) {
  return remainingPercent <= kUsedUpRemainingPercent;
}
// Whether a remaining share (percent) is more than used up; NaN is not.
constexpr bool hasQuotaLeft(double remainingPercent) {
  return remainingPercent > kUsedUpRemainingPercent;
}

// What a window's used share is, which decides whether its texts can show it
// (Plausible::usedPercent). Bars, colours and alerts clamp it whatever it is.
enum class PercentBasis {
  claimed,       // a figure an answer claims
  workedOut,     // worked out here from two amounts anyone could mean (a month's cost and budget)
  absurdAmount,  // worked out here from an amount no one could mean
};

// One usage window.
struct QuotaWindow {
  Uuid id = Uuid::random();
  ShownText title;
  double usedPercent = 0;  // 0 to 100
  std::optional<Date> resetsAt;
  std::optional<ShownText> note;
  PercentBasis percentBasis = PercentBasis::claimed;
  // The window's length in seconds, when the answer tells a plausible one.
  std::optional<double> lengthSeconds;
  // The title this window shares with an earlier window of its snapshot, when `title` is numbered
  // apart from it (numberRepeatedTitles). The alerts tell such windows apart by length and reset.
  std::optional<ShownText> repeatedTitle;

  bool operator==(const QuotaWindow&) const = default;
};

// The snapshot figure a metric row repeats, if any: a card whose hero shows that figure leaves
// the row out. Rows are told apart by this, never by their words.
enum class MetricFigure { none, todayTokens, periodTokens, monthCost };

// One labelled value row.
struct Metric {
  Uuid id = Uuid::random();
  ShownText label;
  ShownText value;
  std::optional<ShownText> detail;
  bool isCredits = false;
  MetricFigure figure = MetricFigure::none;

  bool operator==(const Metric&) const = default;
};

enum class ExpiryKind { membership, billingReset, token };

template <>
struct EnumTraits<ExpiryKind> {
  static constexpr std::array cases{ExpiryKind::membership, ExpiryKind::billingReset,
                                    ExpiryKind::token};
  static constexpr auto names =
      std::to_array<std::string_view>({"membership", "billingReset", "token"});
};
static_assert(enumTraitsAgree<ExpiryKind>(),
              "ProviderSnapshot.h: EnumTraits<ExpiryKind> needs one case and one name per "
              "enumerator, in declaration order");

// One dated expiry or renewal.
struct ExpiryInfo {
  Uuid id = Uuid::random();
  ShownText label;
  Date date;
  ExpiryKind kind = ExpiryKind::membership;

  bool operator==(const ExpiryInfo&) const = default;
};

enum class SnapshotState { ok, notConfigured, error };

template <>
struct EnumTraits<SnapshotState> {
  static constexpr std::array cases{SnapshotState::ok, SnapshotState::notConfigured,
                                    SnapshotState::error};
  static constexpr auto names = std::to_array<std::string_view>({"ok", "notConfigured", "error"});
};
static_assert(enumTraitsAgree<SnapshotState>(),
              "ProviderSnapshot.h: EnumTraits<SnapshotState> needs one case and one name per "
              "enumerator, in declaration order");

// The action a usage card offers; no action is std::nullopt.
enum class QuotaAction { renew, upgrade, topup };

template <>
struct EnumTraits<QuotaAction> {
  static constexpr std::array cases{QuotaAction::renew, QuotaAction::upgrade, QuotaAction::topup};
  static constexpr auto names = std::to_array<std::string_view>({"renew", "upgrade", "topup"});
};
static_assert(enumTraitsAgree<QuotaAction>(),
              "ProviderSnapshot.h: EnumTraits<QuotaAction> needs one case and one name per "
              "enumerator, in declaration order");

// What a fetch takes from the settings.
struct ProviderContext {
  // The secret of each source that has one (its traits' `secret`) and has it set.
  std::map<ProviderKind, std::string> secrets;
  double anthropicBudget = 0;  // US dollars a month; 0 means none

  std::optional<std::string> secret(ProviderKind kind) const {
    const auto found = secrets.find(kind);
    if (found == secrets.end()) return std::nullopt;
    return found->second;
  }
};

// Everything one provider returned at one time. Its identity is `kind`.
struct ProviderSnapshot {
  ProviderKind kind = ProviderKind::codex;
  std::optional<ShownText> headline;
  std::vector<ExpiryInfo> expiries;
  std::vector<QuotaWindow> windows;
  std::vector<Metric> metrics;
  SnapshotState state = SnapshotState::ok;
  std::optional<ShownText> message;
  bool limitReached = false;
  bool membershipExpired = false;
  std::optional<ShownText> planType;
  std::optional<TokenTally> todayTokens;
  std::optional<double> todayEstimatedCostUSD;
  std::optional<ShownText> periodTokensLabel;
  std::optional<TokenTally> periodTokens;
  std::optional<double> monthCostUSD;
  std::optional<TokenDetailReport> tokenDetail;
  std::vector<Metric> accountNotes;
  Date updatedAt;

  // Derived queries; none of them looks at `state`.
  std::vector<QuotaWindow> primaryWindows() const;
  std::optional<QuotaWindow> tightestWindow() const;
  std::optional<Date> soonestResetAt(Date now) const;
  bool isMembershipExpired(Date now) const;
  bool isQuotaExhausted() const;
  bool isTopTierPlan() const;
  std::optional<QuotaAction> ctaAction(Date now) const;
};

}  // namespace meterly

// Windows, metrics and expiries hash over all their fields, identity included.
template <>
struct std::hash<meterly::QuotaWindow> {
  std::size_t operator()(const meterly::QuotaWindow& w) const noexcept {
    std::size_t seed = 0;
    meterly::hashCombine(seed, w.id);
    meterly::hashCombine(seed, w.title);
    meterly::hashCombine(seed, w.usedPercent);
    meterly::hashCombine(seed, w.resetsAt);
    meterly::hashCombine(seed, w.note);
    meterly::hashCombine(seed, w.percentBasis);
    meterly::hashCombine(seed, w.lengthSeconds);
    meterly::hashCombine(seed, w.repeatedTitle);
    return seed;
  }
};

template <>
struct std::hash<meterly::Metric> {
  std::size_t operator()(const meterly::Metric& m) const noexcept {
    std::size_t seed = 0;
    meterly::hashCombine(seed, m.id);
    meterly::hashCombine(seed, m.label);
    meterly::hashCombine(seed, m.value);
    meterly::hashCombine(seed, m.detail);
    meterly::hashCombine(seed, m.isCredits);
    meterly::hashCombine(seed, m.figure);
    return seed;
  }
};

template <>
struct std::hash<meterly::ExpiryInfo> {
  std::size_t operator()(const meterly::ExpiryInfo& e) const noexcept {
    std::size_t seed = 0;
    meterly::hashCombine(seed, e.id);
    meterly::hashCombine(seed, e.label);
    meterly::hashCombine(seed, e.date);
    meterly::hashCombine(seed, e.kind);
    return seed;
  }
};
