// Plan names and the membership date of the Codex card.

#include "base/Ascii.h"
#include "providers/codex/CodexProvider.h"

namespace meterly::CodexProvider {

namespace {

// Lower case, without "_", "-" and " ".
std::string normalised(std::string_view planID) {
  // Each character goes through asciiLower after the separators are dropped, so "Pro_Lite" becomes
  // "prolite".
  std::string result;
  for (char c : planID) {
    if (c == '_' || c == '-' || c == ' ') continue;
    result.push_back(asciiLower(c));
  }
  return result;
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

ExpiryInfo membershipExpiry(Date date) {
  ExpiryInfo expiry;
  expiry.label = ShownText::literal("套餐到期");
  expiry.date = date;
  expiry.kind = ExpiryKind::membership;
  return expiry;
}

}  // namespace

std::string displayPlanName(std::string_view planID) {
  const std::string id = normalised(planID);
  // These substring checks catch longer ids such as "chatgpt_pro_max" (normalised
  // "chatgptpromax"). They run before the exact matches, so "pro500" never reads as plain Pro.
  if (contains(id, "pro500") || contains(id, "promax") || contains(id, "proultra")) {
    return "Pro 500";
  }
  // Only these exact normalised ids show as "Pro"; any other id shows its raw form through
  // capitalizedWords.
  if (id == "prolite" || id == "pro" || id == "pro100" || id == "pro200") return "Pro";
  return capitalizedWords(planID);
}

std::optional<std::string> planHeadline(const std::optional<std::string>& planID,
                                        const std::optional<std::string>& email) {
  if (planID && email) return "套餐：" + displayPlanName(*planID) + " · " + *email;
  if (planID) return "套餐：" + displayPlanName(*planID);
  return email;
}

bool isPaidPlan(std::string_view planID) {
  const std::string id = normalised(planID);
  // An empty or "free" id is unpaid, a known prefix or one of four team-style ids is paid, and any
  // other id counts as unpaid.
  if (id.empty() || id == "free") return false;
  if (id.starts_with("plus") || id.starts_with("pro") || id.starts_with("chatgptpro")) return true;
  return id == "team" || id == "enterprise" || id == "education" || id == "business";
}

MembershipResolution resolveMembership(const std::optional<WhamResult>& wham,
                                       const std::optional<AccountCheckResult>& accountCheck,
                                       const JWTMetadata& jwt, Date now) {
  // The plan is taken from the usage answer first, then from the account-check tier, and is
  // lower-cased for the comparisons below.
  std::optional<std::string> plan = wham ? wham->planType : std::nullopt;
  if (!plan && accountCheck) plan = accountCheck->tier;
  if (plan) plan = asciiLowercased(*plan);

  const std::optional<bool> hasActive =
      accountCheck ? accountCheck->hasActiveSubscription : std::nullopt;
  // The plan counts as known paid when the account says it has an active subscription or when
  // isPaidPlan accepts the plan id.
  const bool knownPaid = hasActive == true || (plan && isPaidPlan(*plan));

  // The account-check date wins over the usage date; the token's date is used only when neither
  // exists.
  std::optional<Date> membershipDate = accountCheck ? accountCheck->activeUntil : std::nullopt;
  if (!membershipDate && wham) membershipDate = wham->subscriptionUntil;

  MembershipResolution result;
  if (membershipDate) {
    result.expiries.push_back(membershipExpiry(*membershipDate));
    // A date that is now or past marks the membership expired, unless the account explicitly
    // reports an active subscription.
    result.membershipExpired = !(*membershipDate > now) && hasActive != true;
  } else if (jwt.subscriptionUntil) {
    const Date claimed = *jwt.subscriptionUntil;
    // For a known paid plan, a past token date is taken as stale, so a note replaces the expiry;
    // an unpaid plan or a future date is shown as given.
    if (!knownPaid || claimed > now) {
      result.expiries.push_back(membershipExpiry(claimed));
      result.membershipExpired = !(claimed > now);
    } else {
      // A paid plan whose cached login still carries the date from before the last renewal.
      Metric note;
      note.label = ShownText::literal("会员状态");
      note.value = ShownText::literal("已生效");
      note.detail = ShownText::literal(
          "本地登录凭据为续费前缓存，运行 codex logout && codex login 可同步最新到期日");
      note.isCredits = false;
      result.noteMetric = std::move(note);
      result.membershipExpired = false;
    }
  }

  // An explicitly inactive subscription or the "free" plan forces expired, overriding every branch
  // above, the note branch included.
  if (hasActive == false || plan == "free") result.membershipExpired = true;
  return result;
}

}  // namespace meterly::CodexProvider
