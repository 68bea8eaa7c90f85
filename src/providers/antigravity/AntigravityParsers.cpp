/*
 * Reads JSON answers about an Antigravity account into a quota summary and a user status. The
 * small helpers take possibly-null parents and return null or nullopt, so chains of lookups need
 * no checks at each step. parseQuotaSummary reads the tier and the buckets of each group, building
 * titles with shortGroupName and formatBucketWindow and dropping repeated titles. parseUserStatus
 * reads the plan name, email and the first plan end date it finds, then adds per-model windows
 * through parseModelConfigs and two credit windows through appendCredits. Missing or malformed
 * parts leave the matching fields empty.
 */
#include "providers/antigravity/AntigravityParsers.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/util/Plausible.h"
#include "base/Ascii.h"
#include "base/ShownTextForms.h"
#include "base/Whitespace.h"
#include "providers/antigravity/AntigravityText.h"

namespace meterly::AntigravityProvider {

namespace {

using AntigravityText::contains;

// Each helper returns nullptr or nullopt when handed nullptr, which lets lookups be chained.
const Json* object(const Json* value) { return value && value->is_object() ? value : nullptr; }

const Json* objectMember(const Json* parent, std::string_view key) {
  return parent ? object(member(*parent, key)) : nullptr;
}

const Json* arrayOfObjects(const Json* value) {
  // The whole array is rejected when any element is not an object; an empty array is accepted.
  if (!value || !value->is_array()) return nullptr;
  for (const Json& element : *value) {
    if (!element.is_object()) return nullptr;
  }
  return value;
}

std::optional<std::string> text(const Json* parent, std::string_view key) {
  return parent ? shownStr(*parent, key) : std::nullopt;
}

// The first of the keys that reads as text, even when empty.
std::optional<std::string> firstText(const Json& parent,
                                     std::initializer_list<std::string_view> keys) {
  // The loop stops at the first key that reads as text, even an empty one, so a "displayName" of
  // "" hides "name".
  for (auto key : keys) {
    if (auto value = shownStr(parent, key)) return value;
  }
  return std::nullopt;
}

// A missing fraction reads as 0, which means fully used; clamping keeps the result within 0..100,
// e.g. 0.4 gives 60 and 1.7 gives 0.
double usedPercent(const Json* parent, std::string_view key) {
  double fraction = (parent ? num(*parent, key) : std::nullopt).value_or(0);
  fraction = std::clamp(fraction, 0.0, 1.0);
  return (1 - fraction) * 100;
}

std::optional<Date> resetTime(const Json* parent, std::string_view key) {
  const Json* value = parent ? member(*parent, key) : nullptr;
  return value ? DateUtil::parseFlexible(value) : std::nullopt;
}

// Whole credits, "—" for an amount no one could mean.
std::string wholeCredits(double value) { return Fmt::amount(std::trunc(value), 0); }

// Shown only when model config data exists but neither the configs nor the credits produced a
// window.
Metric noQuotaMetric() {
  Metric metric;
  metric.label = ShownText::literal("额度");
  metric.value = ShownText::literal("未返回额度信息");
  return metric;
}

// A credits window of the plan: monthly allowance and what is left of it.
void appendCredits(std::vector<QuotaWindow>& windows, const char* title, const Json* planInfo,
                   const Json* planStatus, std::string_view monthlyKey,
                   std::string_view availableKey, const std::optional<Date>& planEnd) {
  // The window is skipped when the plan info is missing, when the monthly allowance is missing,
  // not positive or NaN, or when an available amount is present but not a non-negative number; an
  // absent available amount counts as 0.
  if (!planInfo) return;
  const auto monthly = num(*planInfo, monthlyKey);
  if (!monthly || !(*monthly > 0)) return;
  double available = 0;
  if (planStatus && member(*planStatus, availableKey)) {
    const auto value = num(*planStatus, availableKey);
    if (!value || *value < 0) return;
    available = *value;
  }
  QuotaWindow window;
  window.title = ShownText::clean(title);
  // Example: a monthly allowance of 500 with 125 available gives 75; more available than the
  // monthly allowance would give a negative value, which is clamped to 0.
  window.usedPercent = std::max(0.0, (1 - available / *monthly) * 100);
  // When either amount fails Plausible::amount, the percentage is marked as resting on an absurd
  // amount.
  window.percentBasis = Plausible::amount(available) && Plausible::amount(*monthly)
                            ? PercentBasis::workedOut
                            : PercentBasis::absurdAmount;
  window.resetsAt = planEnd;
  window.note = ShownText::clean("剩余 " + wholeCredits(available) + " / " + wholeCredits(*monthly));
  windows.push_back(std::move(window));
}

// Whether a group's short name is one of ours rather than the answer's own.
bool isOwnGroupName(const std::string& shortName) {
  // parseQuotaSummary uses this to decide whether the group name is kept apart from the label in a
  // named title.
  return shortName == "Gemini" || shortName == "Claude / GPT";
}

}  // namespace

// The checks run in order, so a name that mentions both "gemini" and "gpt" maps to Gemini; "3p"
// also maps to Claude / GPT. Any other name is returned trimmed.
std::string shortGroupName(const std::string& name) {
  const std::string lowered = asciiLowercased(name);
  if (contains(lowered, "gemini")) return "Gemini";
  if (contains(lowered, "claude") || contains(lowered, "gpt") || contains(lowered, "3p")) {
    return "Claude / GPT";
  }
  return trimWhitespace(name);
}

std::string formatBucketWindow(const std::optional<std::string>& displayName,
                               const std::string& window) {
  // The display name and window are joined and lowercased, so either one can decide. The checks
  // run 5-hour first, then weekly, then daily, so "5h" in the window wins even when the display
  // name says weekly.
  const std::string joined = asciiLowercased(displayName.value_or("") + " " + window);
  auto any = [&](std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view part) { return contains(joined, part); });
  };
  if (any({"5h", "5-hour", "5 hour"})) return "5 小时窗口";
  if (any({"7d", "week"})) return "每周";
  if (any({"24h", "daily", "1d"})) return "每日";
  std::string trimmed = trimWhitespace(displayName.value_or(""));
  // The fallback is the trimmed display name, else the raw window id, which may be empty.
  return trimmed.empty() ? window : trimmed;
}

std::string formatTierName(const std::string& tier) {
  const std::string lowered = asciiLowercased(tier);
  // "ultra" is tested before "pro", so a tier that mentions both maps to Ultra; unmatched tiers
  // are returned unchanged.
  if (contains(lowered, "ultra")) return "Google AI Ultra";
  if (contains(lowered, "pro")) return "Google AI Pro";
  if (contains(lowered, "free") || contains(lowered, "starter")) return "Free";
  return tier;
}

QuotaSummary parseQuotaSummary(const Json& answer) {
  // The fields may sit under "response" or at the top level of the answer.
  const Json* root = objectMember(&answer, "response");
  if (!root) root = &answer;

  QuotaSummary summary;
  const Json* paidTier = objectMember(root, "paidTier");
  // The tier comes from paidTier.id, falling back to paidTier.name and then to the top-level
  // "tier" when the earlier source gives no value.
  summary.tier = ShownText::clean(text(paidTier, "id"));
  if (!summary.tier) summary.tier = ShownText::clean(text(paidTier, "name"));
  if (!summary.tier) summary.tier = ShownText::clean(text(root, "tier"));

  const Json* groups = arrayOfObjects(member(*root, "groups"));
  if (!groups) return summary;
  std::set<std::string> titles;
  for (const Json& group : *groups) {
    const std::string shortName =
        shortGroupName(firstText(group, {"displayName", "name", "id"}).value_or(""));
    const Json* buckets = arrayOfObjects(member(group, "buckets"));
    if (!buckets) continue;
    for (const Json& bucket : *buckets) {
      const std::string windowId = firstText(bucket, {"window", "bucketId", "id"}).value_or("");
      const std::string label = formatBucketWindow(shownStr(bucket, "displayName"), windowId);
      std::string title;
      bool namedGroup = false;  // the title is the group's name from the answer, then our label
      // Example: shortName "Gemini" with label "每周" gives "Gemini · 每周"; a label that already
      // contains the short name is used alone, and when both are empty a generic title is used.
      if (!shortName.empty() && label.empty()) {
        title = shortName;
      } else if (!shortName.empty() && !contains(asciiLowercased(label), asciiLowercased(shortName))) {
        title = shortName + " · " + label;
        namedGroup = !isOwnGroupName(shortName);
      } else if (shortName.empty() && label.empty()) {
        title = "模型额度";
      } else {
        title = label;
      }
      // When two buckets produce the same title, the first is kept and the later one is dropped.
      if (!titles.insert(title).second) continue;
      QuotaWindow window;
      window.title = namedGroup ? namedTitle(ShownText::clean(shortName), ShownText::clean(label))
                                : ShownText::clean(std::move(title));
      window.usedPercent = usedPercent(&bucket, "remainingFraction");
      window.resetsAt = resetTime(&bucket, "resetTime");
      summary.windows.push_back(std::move(window));
    }
  }
  return summary;
}

std::vector<QuotaWindow> parseModelConfigs(const Json& configs) {
  std::vector<QuotaWindow> windows;
  // Entries without a quotaInfo object are skipped. The title comes from the label, else
  // modelOrAlias.model, else a fixed word, and repeated titles keep only the first.
  if (!arrayOfObjects(&configs)) return windows;
  std::set<std::string> titles;
  for (const Json& config : configs) {
    const Json* quotaInfo = objectMember(&config, "quotaInfo");
    if (!quotaInfo) continue;
    auto title = shownStr(config, "label");
    if (!title) title = ShownText::clean(text(objectMember(&config, "modelOrAlias"), "model"));
    if (!title) title = ShownText::literal("模型");
    if (!titles.insert(*title).second) continue;
    QuotaWindow window;
    window.title = std::move(*title);
    window.usedPercent = usedPercent(quotaInfo, "remainingFraction");
    window.resetsAt = resetTime(quotaInfo, "resetTime");
    windows.push_back(std::move(window));
  }
  return windows;
}

UserStatus parseUserStatus(const Json& answer) {
  const Json* root = objectMember(&answer, "userStatus");
  // When neither "userStatus" nor the answer itself is an object, root is null and every later
  // lookup yields nothing.
  if (!root) root = object(&answer);
  const Json* planStatus = objectMember(root, "planStatus");
  const Json* planInfo = objectMember(planStatus, "planInfo");

  UserStatus status;
  auto planName = text(planInfo, "planName");
  if (!planName) planName = text(objectMember(root, "userTier"), "name");
  status.planType = ShownText::clean(planName);

  // The headline joins the plan name and email with " · ", leaving out whichever is empty.
  std::vector<std::string> parts;
  if (planName && !planName->empty()) parts.push_back("套餐：" + *planName);
  if (auto email = text(root, "email"); email && !email->empty()) parts.push_back(*email);
  if (!parts.empty()) {
    std::string headline = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) headline += " · " + parts[i];
    status.headline = ShownText::clean(headline);
  }

  std::optional<Date> planEnd;
  // The array order sets the priority: the first member that parses as a date becomes planEnd.
  const std::pair<const Json*, std::string_view> endMembers[] = {
      {planStatus, "planEnd"}, {planInfo, "planEnd"},          {planStatus, "expires"},
      {planInfo, "expires"},   {planStatus, "billingPeriodEnd"}, {planStatus, "endTime"}};
  for (const auto& [parent, key] : endMembers) {
    if ((planEnd = resetTime(parent, key))) break;
  }
  if (planEnd) {
    ExpiryInfo expiry;
    expiry.label = ShownText::literal("套餐周期到期");
    expiry.date = *planEnd;
    expiry.kind = ExpiryKind::membership;
    status.expiries.push_back(std::move(expiry));
  }

  const Json* modelData = objectMember(root, "cascadeModelConfigData");
  if (const Json* configs = modelData ? member(*modelData, "clientModelConfigs") : nullptr) {
    status.windows = parseModelConfigs(*configs);
  }
  // Credit windows are appended after the model windows, and both use planEnd as their reset time.
  appendCredits(status.windows, "Prompt Credits", planInfo, planStatus, "monthlyPromptCredits",
                "availablePromptCredits", planEnd);
  appendCredits(status.windows, "Flow Credits", planInfo, planStatus, "monthlyFlowCredits",
                "availableFlowCredits", planEnd);

  if (status.windows.empty() && modelData) status.metrics.push_back(noQuotaMetric());
  return status;
}

}  // namespace meterly::AntigravityProvider
