// The three answers of the ChatGPT backend, read leniently: a missing key or a value of the
// wrong type counts as absent and nothing throws.

#include <algorithm>
#include <cmath>

#include "base/Ascii.h"
#include "base/ShownTextForms.h"
#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/util/Plausible.h"
#include "providers/codex/CodexProvider.h"

namespace meterly::CodexProvider {

namespace {

// A JSON array all of whose elements are objects; anything else reads as absent.
const Json* list(const Json& parent, std::string_view key) {
  // An empty array passes, since all_of holds for no elements; a single non-object element rejects
  // the whole list rather than being skipped.
  const Json* value = member(parent, key);
  if (value == nullptr || !value->is_array()) return nullptr;
  const bool allObjects =
      std::all_of(value->begin(), value->end(), [](const Json& item) { return item.is_object(); });
  return allObjects ? value : nullptr;
}

// Only a flag that reads as true counts; a missing key or an unreadable value both give false.
bool isTrue(const Json& parent, std::string_view key) { return flag(parent, key) == true; }

// The member is passed as found, possibly null, and parseFlexible decides which forms count as a
// date.
std::optional<Date> date(const Json& parent, std::string_view key) {
  return DateUtil::parseFlexible(member(parent, key));
}

// Appends the windows of one rate-limit object. Their titles are the window's length
// ("5 小时窗口"), after the limit's outside name (isolated: namedTitle; an empty one adds
// nothing) or, without a name, after our own `prefix` when there is one.
void addWindows(WhamResult& result, const Json* rateLimit, const std::optional<ShownText>& name,
                std::string_view prefix, bool primary, Date now) {
  // A missing limit object adds no windows and leaves limitReached untouched.
  if (rateLimit == nullptr) return;
  // Only the top-level limit can set limitReached: either an explicit limit_reached or an explicit
  // allowed of false does, while a missing allowed does not.
  if (primary) {
    if (isTrue(*rateLimit, "limit_reached")) {
      result.limitReached = true;
    } else if (flag(*rateLimit, "allowed") == false) {
      result.limitReached = true;
    }
  }
  for (std::string_view key : {"primary_window", "secondary_window"}) {
    const Json* window = memberObject(*rateLimit, key);
    if (window == nullptr) continue;
    // A window without a readable used_percent is skipped entirely, so one limit object adds zero,
    // one or two windows.
    const std::optional<double> used = num(*window, "used_percent");
    if (!used) continue;

    // An absolute reset_at wins; only without it is the reset taken as now plus
    // reset_after_seconds, e.g. now plus 3600 for 3600.
    std::optional<Date> resetsAt = date(*window, "reset_at");
    if (!resetsAt) {
      if (auto after = num(*window, "reset_after_seconds")) resetsAt = now + *after;
    }

    std::string label = Fmt::windowTitle(num(*window, "limit_window_seconds"));
    // The prefix goes only on unnamed limits, giving "附加额度 · " or "代码审查 · " before the length
    // title; a named limit keeps the bare length title for namedTitle.
    if (!name && !prefix.empty()) label = std::string(prefix) + " · " + label;

    QuotaWindow quota;
    quota.title = name && !name->empty() ? namedTitle(*name, ShownText::clean(label))
                                         : ShownText::clean(label);
    quota.usedPercent = *used;
    quota.resetsAt = resetsAt;
    // lengthSeconds takes the plausibility-checked length, while the title above was built from
    // the raw seconds.
    quota.lengthSeconds = Plausible::windowLength(num(*window, "limit_window_seconds"));
    result.windows.push_back(std::move(quota));
  }
}

// Reads the credits object into one metric and can raise limitReached through the reference even
// when the credits turn out unlimited.
std::optional<Metric> creditsMetric(const Json& answer, bool& limitReached) {
  const Json* credits = memberObject(answer, "credits");
  if (credits == nullptr) return std::nullopt;
  // Overage is checked before the unlimited branch, so it counts in both branches.
  if (isTrue(*credits, "overage_limit_reached")) limitReached = true;

  Metric metric;
  // Unlimited credits show as a plain metric that is not marked as credits, and the balance is not
  // read.
  if (isTrue(*credits, "unlimited")) {
    metric.label = ShownText::literal("Credits");
    metric.value = ShownText::literal("无限");
    metric.isCredits = false;
    return metric;
  }
  metric.label = ShownText::literal("Credits 余额");
  metric.isCredits = true;
  const std::optional<double> balance = num(*credits, "balance");
  // A balance is shown only when has_credits is true; otherwise, even with a balance present, the
  // value reads "0".
  if (isTrue(*credits, "has_credits") && balance) {
    metric.value = ShownText::clean(Fmt::amount(*balance, 2));
  } else {
    metric.value = ShownText::literal("0");
  }
  return metric;
}

}  // namespace

// Windows are appended in a fixed order: the main rate_limit, then the additional limits in array
// order, then code review.
WhamResult parseWham(const Json& answer, Date now) {
  WhamResult result;
  // A non-object answer gives an empty result: no windows, metrics, plan or headline.
  if (!answer.is_object()) return result;

  addWindows(result, memberObject(answer, "rate_limit"), std::nullopt, "", true, now);
  if (const Json* additional = list(answer, "additional_rate_limits")) {
    for (const Json& item : *additional) {
      // limit_name is preferred; metered_feature names the limit only when limit_name is missing
      // or unreadable.
      auto name = shownStr(item, "limit_name");
      if (!name) name = shownStr(item, "metered_feature");
      addWindows(result, memberObject(item, "rate_limit"), name, "附加额度", false, now);
    }
  }
  addWindows(result, memberObject(answer, "code_review_rate_limit"), std::nullopt, "代码审查",
             false, now);

  if (auto metric = creditsMetric(answer, result.limitReached)) {
    result.metrics.push_back(std::move(*metric));
  }

  // The subscription date is the first readable of four places, the top-level keys before those of
  // the nested subscription object.
  result.subscriptionUntil = date(answer, "subscription_active_until");
  if (!result.subscriptionUntil) result.subscriptionUntil = date(answer, "active_until");
  if (const Json* subscription = memberObject(answer, "subscription")) {
    if (!result.subscriptionUntil) result.subscriptionUntil = date(*subscription, "active_until");
    if (!result.subscriptionUntil) result.subscriptionUntil = date(*subscription, "expires_at");
  }

  result.planType = shownStr(answer, "plan_type");
  result.headline = ShownText::clean(planHeadline(result.planType, shownStr(answer, "email")));
  return result;
}

// Picks one account entry and reads its entitlement and subscriptions; absent when no entry is
// found or the entry yields no date, flag or tier.
std::optional<AccountCheckResult> parseAccountCheck(const Json& answer,
                                                    const std::optional<std::string>& accountID) {
  const Json* accounts = memberObject(answer, "accounts");
  if (accounts == nullptr || accounts->empty()) return std::nullopt;

  // The entry is chosen in four steps: the login's account ID, the "default" key, the entry marked
  // as the most recently active workspace, then the first object in iteration order.
  const Json* entry = nullptr;
  if (accountID) entry = memberObject(*accounts, *accountID);
  if (entry == nullptr) entry = memberObject(*accounts, "default");
  if (entry == nullptr) {
    for (const auto& [key, value] : accounts->items()) {
      if (!value.is_object()) continue;
      const Json* account = memberObject(value, "account");
      if (account != nullptr && isTrue(*account, "is_most_recent_active_workspace")) {
        entry = &value;
        break;
      }
    }
  }
  if (entry == nullptr) {
    for (const auto& [key, value] : accounts->items()) {
      if (value.is_object()) {
        entry = &value;
        break;
      }
    }
  }
  if (entry == nullptr) return std::nullopt;

  const Json* entitlement = memberObject(*entry, "entitlement");
  const Json* subscriptions = list(*entry, "subscriptions");

  AccountCheckResult result;
  if (entitlement != nullptr) result.activeUntil = date(*entitlement, "expires_at");
  // Without an entitlement expiry, the latest date across all subscriptions is taken, each
  // subscription preferring active_until over expires_at.
  if (!result.activeUntil && subscriptions != nullptr) {
    for (const Json& subscription : *subscriptions) {
      std::optional<Date> until = date(subscription, "active_until");
      if (!until) until = date(subscription, "expires_at");
      if (until && (!result.activeUntil || *until > *result.activeUntil)) result.activeUntil = until;
    }
  }
  if (entitlement != nullptr) {
    result.hasActiveSubscription = flag(*entitlement, "has_active_subscription");
    result.tier = shownStr(*entitlement, "tier");
  }
  // The first subscription's plan_type is the tier fallback, whether or not that subscription has
  // a date.
  if (!result.tier && subscriptions != nullptr && !subscriptions->empty()) {
    result.tier = shownStr(subscriptions->front(), "plan_type");
  }

  // A result with nothing readable is reported as absent, so the caller falls back to the usage
  // answer and the token.
  if (!result.activeUntil && !result.hasActiveSubscription && !result.tier) return std::nullopt;
  return result;
}

// Counts the usable reset credits and finds their earliest expiry; the count is the larger of the
// listed usable credits and the announced available_count.
std::optional<ResetCreditsResult> parseResetCredits(const Json& answer) {
  std::int64_t usable = 0;
  std::optional<Date> earliest;
  if (const Json* credits = list(answer, "credits")) {
    for (const Json& credit : *credits) {
      // A credit without a readable status counts as usable; one with any other status than
      // "available", compared case-insensitively, is skipped.
      if (auto status = str(credit, "status")) {
        if (asciiLowercased(*status) != "available") continue;
      }
      ++usable;
      if (auto expires = date(credit, "expires_at")) {
        if (!earliest || *expires < *earliest) earliest = expires;
      }
    }
  }

  std::int64_t announced = 0;
  // The announced count is truncated toward zero before saturatingInt64, e.g. 2.9 becomes 2.
  if (auto count = num(answer, "available_count")) announced = saturatingInt64(std::trunc(*count));

  ResetCreditsResult result;
  // Example: two listed available credits and an available_count of 1 give 2; zero from both
  // sources gives absent.
  result.availableCount = std::max(announced, usable);
  if (result.availableCount <= 0) return std::nullopt;
  result.earliestExpiresAt = earliest;
  return result;
}

}  // namespace meterly::CodexProvider
