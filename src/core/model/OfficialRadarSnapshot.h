/*
 * Holds the types of the official reset radar: a level enum with its raw names, the summary of one
 * status page, and one vendor's forecast, which debugText renders. OfficialServiceStatus compares
 * by all its fields and has a std::hash over those same fields, so it can key unordered
 * containers. OfficialRadarSnapshot has neither equality nor a hash.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/ShownText.h"
#include "core/model/Date.h"
#include "core/model/HashCombine.h"
#include "core/model/ProviderKind.h"

namespace meterly {

enum class RadarLevel { active, high, medium, low, info };

template <>
struct EnumTraits<RadarLevel> {
  static constexpr std::array cases{RadarLevel::active, RadarLevel::high, RadarLevel::medium,
                                    RadarLevel::low, RadarLevel::info};
  static constexpr auto names =
      std::to_array<std::string_view>({"active", "high", "medium", "low", "info"});
};
// The build stops if a RadarLevel enumerator lacks a case and name at the same position.
static_assert(enumTraitsAgree<RadarLevel>(),
              "OfficialRadarSnapshot.h: EnumTraits<RadarLevel> needs one case and one name per "
              "enumerator, in declaration order");

// Summary of one official status page.
struct OfficialServiceStatus {
  // debugText shows the indicator in square brackets before the summary.
  ShownText indicator;
  ShownText summary;
  std::optional<ShownText> incidentTitle;
  // Order matters: equality and the hash both see the components in sequence.
  std::vector<ShownText> degradedComponents;
  std::optional<std::string> pageURL;

  bool operator==(const OfficialServiceStatus&) const = default;
};

// One vendor's reset forecast with its official status. No equality.
struct OfficialRadarSnapshot {
  Vendor vendor = Vendor::gpt;
  ShownText verdict;
  RadarLevel level = RadarLevel::info;
  std::optional<ShownText> probShortLabel;
  std::optional<double> probShortPercent;
  std::optional<double> prob24hPercent;
  std::optional<double> prob48hPercent;
  // debugText prints this as ISO 8601 in UTC.
  std::optional<Date> lastResetAt;
  std::optional<Date> nextEstimatedAt;
  std::optional<ShownText> signalNote;
  std::optional<ShownText> sourceName;
  std::optional<std::string> sourceURL;
  std::optional<OfficialServiceStatus> serviceStatus;
  std::optional<ShownText> errorMessage;
  // Defaults to Date(), zero seconds, when nothing sets it.
  Date updatedAt;
  // Why a source the radar could do without said nothing ("the status page: HTTP 503"), one line
  // each, for the log; never shown.
  std::vector<std::string> sourceFailures;
};

}  // namespace meterly

template <>
struct std::hash<meterly::OfficialServiceStatus> {
  std::size_t operator()(const meterly::OfficialServiceStatus& s) const noexcept {
    std::size_t seed = 0;
    meterly::hashCombine(seed, s.indicator);
    meterly::hashCombine(seed, s.summary);
    meterly::hashCombine(seed, s.incidentTitle);
    // Each component is combined in turn, so the same names in another order hash differently.
    for (const meterly::ShownText& name : s.degradedComponents) meterly::hashCombine(seed, name);
    // The count follows the names, and every field that == compares is combined, so equal statuses
    // always hash alike.
    meterly::hashCombine(seed, s.degradedComponents.size());
    meterly::hashCombine(seed, s.pageURL);
    return seed;
  }
};
