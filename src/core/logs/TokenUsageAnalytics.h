#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/logs/Calendar.h"
#include "core/logs/TokenDetailReport.h"
#include "core/logs/UsageEvent.h"
#include "core/model/Date.h"
#include "core/model/ProviderKind.h"
#include "core/model/TokenTally.h"

namespace meterly {

// The price of one model in US dollars per million tokens.
struct ModelPricing {
  std::string displayName;
  double inputPerM = 0;
  double outputPerM = 0;
  double cacheReadPerM = 0;
  double cacheWritePerM = 0;
  bool isFallback = false;  // no table row matched: the vendor's default prices

  bool operator==(const ModelPricing&) const = default;
};

// Model identities, prices and the day / week / month token reports. Pure functions.
namespace TokenUsageAnalytics {

// Daily billed costs keyed by the UTC day text "yyyy-MM-dd".
using DailyCosts = std::map<std::string, double>;

std::string canonicalModelID(std::optional<std::string_view> model);  // "unknown" when empty
std::string stripDateSuffix(std::string_view id);  // claude-sonnet-4-5-20250929 → claude-sonnet-4-5
// The grouping key of a model: its canonical id without a date suffix, lower-cased.
std::string modelKey(std::optional<std::string_view> model);
std::string friendlyName(std::string_view id, std::string_view fallback);
ModelPricing pricing(std::optional<std::string_view> model, Vendor vendor);
// The cost of a tally at a price; negative counters count as 0, requests cost nothing.
double cost(const TokenTally& tally, const ModelPricing& price);

std::string formatUSD(double usd);                 // "$0.00", "<$0.01", "$12.34", "$1000"
std::string formatCNY(double usd, double rate);    // "¥0", "<¥0.1", "¥145.0"

TokenPeriodReport buildPeriodReport(const std::vector<UsageEvent>& events, TokenPeriod period,
                                    Vendor vendor, Date now, const Calendar& calendar,
                                    const std::optional<DailyCosts>& actualDailyCostsUTC,
                                    std::optional<double> actualPeriodCostUSD,
                                    bool isHourlyUnsupported);

TokenDetailReport makeDetailReport(const std::vector<UsageEvent>& events, Vendor vendor,
                                   ProviderKind sourceKind, const std::string& sourceLabel,
                                   Date now, const Calendar& calendar = Calendar::current(),
                                   const std::optional<DailyCosts>& actualDailyCostsUTC = {},
                                   std::optional<double> actualMonthCostUSD = {},
                                   std::optional<std::string> note = {});

}  // namespace TokenUsageAnalytics

}  // namespace meterly
