#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/Date.h"
#include "core/model/ProviderKind.h"
#include "core/model/TokenTally.h"

namespace meterly {

enum class TokenPeriod { day, week, month };

template <>
struct EnumTraits<TokenPeriod> {
  static constexpr std::array cases{TokenPeriod::day, TokenPeriod::week, TokenPeriod::month};
  static constexpr auto names = std::to_array<std::string_view>({"day", "week", "month"});
};
static_assert(enumTraitsAgree<TokenPeriod>(),
              "TokenDetailReport.h: EnumTraits<TokenPeriod> needs one case and one name per "
              "enumerator, in declaration order");

// One model's part of a chart bar.
struct PillarixSegment {
  std::string id;  // bucket id + "-" + model key
  std::string modelID;
  std::string displayName;
  int colorIndex = 0;
  std::int64_t tokens = 0;
  double costUSD = 0;

  bool operator==(const PillarixSegment&) const = default;
};

// One chart bar.
struct TokenChartBucket {
  std::string id;
  std::string label;
  std::string fullLabel;
  Date startDate;
  bool isToday = false;           // the day bar of today (an hourly bar is not)
  std::optional<int> clockHour;   // an hourly bar's hour of the day, 0 to 23
  TokenTally tally;
  double estimatedCostUSD = 0;
  std::optional<std::string> topModelName;
  std::vector<PillarixSegment> segments;

  bool operator==(const TokenChartBucket&) const = default;
};

// One model of a period.
struct TokenModelBreakdown {
  std::string id;  // model key
  std::string rawModel;
  std::string displayName;
  TokenTally tally;
  double estimatedCostUSD = 0;
  double tokenShare = 0;
  double costShare = 0;
  int colorIndex = 0;
  bool isFallbackPricing = false;

  bool operator==(const TokenModelBreakdown&) const = default;
};

// One period of a token detail.
struct TokenPeriodReport {
  TokenPeriod period = TokenPeriod::day;
  TokenTally totalTally;
  double estimatedCostUSD = 0;
  std::optional<double> actualCostUSD;
  int activeBucketCount = 0;
  int totalBucketCount = 0;
  std::vector<TokenChartBucket> buckets;
  std::vector<TokenModelBreakdown> models;
  std::optional<int> peakTokensBucketIndex;
  std::optional<int> peakCostBucketIndex;
  bool isHourlyUnsupported = false;

  bool operator==(const TokenPeriodReport&) const = default;
};

// The token detail of one source: today by hour, the last 7 and 30 days by day.
struct TokenDetailReport {
  Vendor vendor = Vendor::gpt;
  ProviderKind sourceKind = ProviderKind::codex;
  std::string sourceLabel;
  Date generatedAt;
  bool hasData = false;
  TokenPeriodReport day;
  TokenPeriodReport week;
  TokenPeriodReport month;
  std::optional<std::string> note;

  bool operator==(const TokenDetailReport&) const = default;
};

}  // namespace meterly
