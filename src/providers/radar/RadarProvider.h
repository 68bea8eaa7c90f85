#pragma once

#include <optional>
#include <string>

#include "core/model/OfficialRadarSnapshot.h"
#include "core/util/LooseJson.h"

namespace meterly::RadarProvider {

// Each radar request's time-out, in seconds.
inline constexpr double requestTimeoutSeconds = 8;

// The radar of one vendor. Never throws: every failure becomes fields of the snapshot (verdict,
// level, errorMessage). A custom address is tried first when, trimmed, it is an http or https
// address; otherwise it is ignored. `timeoutSeconds` bounds each request.
OfficialRadarSnapshot fetch(Vendor vendor, const std::optional<std::string>& customURL,
                            double timeoutSeconds = requestTimeoutSeconds);

// The radar of a vendor whose fetch failed with `message`: unreachable, at level info.
OfficialRadarSnapshot unreachable(Vendor vendor, std::string message, Date now);

// Without a reset-forecast site (neither forecast origin configured, as shipped) and without a
// custom address that failed, the GPT radar asks no forecast and says it is not available
// ("第三方雷达暂不可用") with this note, which is no failure.
inline constexpr char noForecastSiteText[] = "未配置重置预测站点";

// Remote addresses, from the endpoint table. An empty origin leaves its source unreachable (an
// empty forecast origin is not asked).
std::string primaryForecastSiteURL();   // site root of the primary reset-forecast service
std::string primaryForecastURL();       // .../api/forecast
std::string fallbackForecastSiteURL();  // site root of the fallback reset-forecast service
std::string fallbackForecastURL();      // .../api/v1/forecast
std::string fallbackStatsURL();         // .../api/v1/stats
std::string openAIStatusPageURL();      // Statuspage sites; summaries at /api/v2/summary.json
std::string anthropicStatusPageURL();
std::string googleStatusPageURL();  // link only, never fetched
std::string appSiteURL();           // named in the User-Agent of radar requests

// Readers of the feed formats. They never throw and never touch the network; a document that
// carries too little gives absent. Snapshots are stamped with the clock time they are built.

// The generic radar format of a user's own address; for a vendor whose resets are forecast (gpt)
// also the two forecast services' formats. The source name and link are the ones given.
std::optional<OfficialRadarSnapshot> parseGenericRadar(const Json& object, Vendor vendor,
                                                       const std::string& sourceName,
                                                       const std::string& sourceURL, Date now);
std::optional<OfficialRadarSnapshot> parsePrimaryForecast(const Json& object, Date now);
std::optional<OfficialRadarSnapshot> parseFallbackForecast(const Json& forecast,
                                                           const Json* stats, Date now);
// A Statuspage v2 summary.
std::optional<OfficialServiceStatus> parseStatuspage(const Json& object,
                                                     const std::string& pageURL);
// "high" → "高", "probable"/"medium"/"moderate" → "中", "low"/"experimental" → "参考" (any
// letter case); other texts unchanged.
std::string translateConfidence(const std::string& confidence);

}  // namespace meterly::RadarProvider
