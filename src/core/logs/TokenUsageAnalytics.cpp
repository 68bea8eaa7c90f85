#include "core/logs/TokenUsageAnalytics.h"

namespace meterly::TokenUsageAnalytics {

std::string canonicalModelID(std::optional<std::string_view>) { return "unknown"; }
std::string stripDateSuffix(std::string_view id) { return std::string(id); }
std::string modelKey(std::optional<std::string_view>) { return "unknown"; }
std::string friendlyName(std::string_view id, std::string_view) { return std::string(id); }
ModelPricing pricing(std::optional<std::string_view>, Vendor) { return {}; }
double cost(const TokenTally&, const ModelPricing&) { return 0; }
std::string formatUSD(double) { return "$0.00"; }
std::string formatCNY(double, double) { return "¥0"; }

TokenPeriodReport buildPeriodReport(const std::vector<UsageEvent>&, TokenPeriod period, Vendor,
                                    Date, const Calendar&, const std::optional<DailyCosts>&,
                                    std::optional<double>, bool isHourlyUnsupported) {
  TokenPeriodReport report;
  report.period = period;
  report.isHourlyUnsupported = isHourlyUnsupported;
  return report;
}

TokenDetailReport makeDetailReport(const std::vector<UsageEvent>&, Vendor vendor,
                                   ProviderKind sourceKind, const std::string& sourceLabel,
                                   Date now, const Calendar&, const std::optional<DailyCosts>&,
                                   std::optional<double>, std::optional<std::string> note) {
  TokenDetailReport report;
  report.vendor = vendor;
  report.sourceKind = sourceKind;
  report.sourceLabel = sourceLabel;
  report.generatedAt = now;
  report.note = std::move(note);
  report.day.period = TokenPeriod::day;
  report.week.period = TokenPeriod::week;
  report.month.period = TokenPeriod::month;
  return report;
}

}  // namespace meterly::TokenUsageAnalytics
