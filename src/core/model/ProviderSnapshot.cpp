/*
 * Answers derived queries over a provider snapshot. primaryWindows keeps the windows whose title
 * contains the source's primaryWindowWord after case folding. tightestWindow, soonestResetAt and
 * isQuotaExhausted build on primaryWindows. ctaAction combines membership expiry, exhaustion and
 * the source's limit action into the one action a card offers.
 */
#include "core/model/ProviderSnapshot.h"

#include <algorithm>

#include "base/Ascii.h"
#include "core/model/SourceTraits.h"
#include "base/IcuLibrary.h"

namespace meterly {

namespace {

// Case-insensitive "contains" over Unicode text (full case folding, so "GEMINI" and "Gemini"
// both match; ASCII letters only without ICU).
bool containsFolded(const std::string& text, std::string_view needle) {
  const IcuLibrary* icu = icuLibrary();
  if (icu == nullptr)
    return asciiLowercased(text).find(asciiLowercased(needle)) != std::string::npos;
  // Both sides are folded the same way, so the search compares folded forms only.
  const std::u16string haystack = icu->folded(icu->utf16(text));
  const std::u16string wanted = icu->folded(icu->utf16(needle));
  return icu->u_strFindFirst(haystack.data(), static_cast<int32_t>(haystack.size()), wanted.data(),
                             static_cast<int32_t>(wanted.size())) != nullptr;
}

bool anyAtExhaustion(const std::vector<QuotaWindow>& windows) {
  // A window is used up when 100 minus its used share is at most 0.5, e.g. 99.6 used leaves 0.4
  // and counts.
  return std::any_of(windows.begin(), windows.end(),
                     [](const QuotaWindow& w) { return isUsedUp(100.0 - w.usedPercent); });
}

std::optional<Date> earliestResetAfter(const std::vector<QuotaWindow>& windows, Date now) {
  std::optional<Date> best;
  for (const QuotaWindow& w : windows) {
    // Resets at or before `now` are skipped; among later ones the earliest wins, and the first one
    // seen is kept on ties.
    if (w.resetsAt && *w.resetsAt > now && (!best || *w.resetsAt < *best)) best = w.resetsAt;
  }
  return best;
}

}  // namespace

std::vector<QuotaWindow> ProviderSnapshot::primaryWindows() const {
  const std::string_view word = sourceTraits(kind).primaryWindowWord;
  // A source with no primary word treats every window as primary.
  if (word.empty()) return windows;
  std::vector<QuotaWindow> matching;
  for (const QuotaWindow& w : windows) {
    if (containsFolded(w.title, word)) matching.push_back(w);
  }
  // When no title contains the word, all windows are used rather than none.
  return matching.empty() ? windows : matching;
}

std::optional<QuotaWindow> ProviderSnapshot::tightestWindow() const {
  std::optional<QuotaWindow> best;
  // The loop runs over the returned copy, so the winner can be moved out. Only a strictly higher
  // share replaces the best, so the first of equal highest shares is kept.
  for (QuotaWindow& w : primaryWindows()) {
    if (!best || w.usedPercent > best->usedPercent) best = std::move(w);
  }
  return best;
}

std::optional<Date> ProviderSnapshot::soonestResetAt(Date now) const {
  // Looks at all windows only when no primary window resets after `now`.
  if (auto primary = earliestResetAfter(primaryWindows(), now)) return primary;
  return earliestResetAfter(windows, now);
}

bool ProviderSnapshot::isMembershipExpired(Date now) const {
  if (membershipExpired) return true;
  // "Free" in any ASCII case counts as expired, even with no expiry listed.
  if (planType && asciiLowercased(*planType) == "free") return true;
  return std::any_of(expiries.begin(), expiries.end(), [now](const ExpiryInfo& e) {
    // Reaching the date exactly counts as expired; billingReset and token expiries never do.
    return e.kind == ExpiryKind::membership && now >= e.date;
  });
}

bool ProviderSnapshot::isQuotaExhausted() const {
  // limitReached alone is enough; otherwise one used-up primary window is.
  return limitReached || anyAtExhaustion(primaryWindows());
}

bool ProviderSnapshot::isTopTierPlan() const {
  if (!planType) return false;
  std::string plan;
  for (char c : asciiLowercased(*planType)) {
    // Dropping underscores, hyphens and spaces makes "Pro_Max", "pro-max" and "Pro Max" all read
    // "promax".
    if (c != '_' && c != '-' && c != ' ') plan += c;
  }
  // The pro tiers match anywhere in the plan, but "enterprise" must be the whole plan.
  return plan.find("pro500") != std::string::npos || plan.find("promax") != std::string::npos ||
         plan.find("proultra") != std::string::npos || plan == "enterprise";
}

std::optional<QuotaAction> ProviderSnapshot::ctaAction(Date now) const {
  // Renewal comes first: an expired membership offers renew even with quota left.
  if (isMembershipExpired(now)) return QuotaAction::renew;
  if (!isQuotaExhausted()) return std::nullopt;
  switch (sourceTraits(kind).limitAction) {
    case LimitAction::topup: return QuotaAction::topup;
    case LimitAction::upgradeBelowTopTier:
      // Top-tier plans cannot upgrade further, so they get top-up instead.
      return isTopTierPlan() ? QuotaAction::topup : QuotaAction::upgrade;
  }
  return QuotaAction::topup;
}

}  // namespace meterly
