// The readers of the radar's feed formats.
#include <algorithm>
#include <vector>

#include "base/Ascii.h"
#include "base/OutsideText.h"
#include "core/model/VendorTable.h"
#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/util/Plausible.h"
#include "core/util/Url.h"
#include "base/Whitespace.h"
#include "providers/radar/RadarProvider.h"

namespace meterly::RadarProvider {

namespace {

// Verdicts by level, chosen through verdictFor; a generic radar's own message replaces them.
const char* const verdictActive = "检测到官方重置信号";
const char* const verdictHigh = "极可能即将官方重置";
const char* const verdictMedium = "较可能近期重置";
const char* const verdictLow = "短期官方重置概率较低";

// Negative values are rejected. Values up to 1 are read as fractions and larger ones as percents,
// capped at 100: 0.35 gives 35, 1 gives 100, 1.5 stays 1.5, and 250 gives 100.
std::optional<double> normalizedProbability(double value) {
  if (value < 0) return std::nullopt;
  if (value <= 1) value *= 100;
  return std::clamp(value, 0.0, 100.0);
}

// A candidate field; a null parent, such as a missing sub-object, is skipped.
struct Key {
  const Json* parent;
  std::string_view name;
};

// The first key that yields a number decides, even when that number is then rejected.
std::optional<double> probability(std::initializer_list<Key> keys) {
  for (const Key& key : keys) {
    if (key.parent == nullptr) continue;
    // For example, {rounded_24h: -5, p24h: 30} gives absent, because -5 is found first and
    // rejected.
    if (auto value = num(*key.parent, key.name)) return normalizedProbability(*value);
  }
  return std::nullopt;
}

// The first key that gives a time decides.
std::optional<Date> time(std::initializer_list<Key> keys) {
  for (const Key& key : keys) {
    if (key.parent == nullptr) continue;
    // Unlike probability, a key whose value does not parse as a time is passed over in favour of
    // the next one.
    if (auto date = DateUtil::parseFlexible(member(*key.parent, key.name))) return date;
  }
  return std::nullopt;
}

// A field shown as text, cleaned where it enters.
std::optional<std::string> text(const Json* parent, std::string_view key) {
  return parent == nullptr ? std::nullopt : shownStr(*parent, key);
}

// Level by the 24 h probability: missing or below 40 low, 40 medium, 70 high.
RadarLevel levelBy24h(const std::optional<double>& p24) {
  if (!p24) return RadarLevel::low;
  if (*p24 >= 70) return RadarLevel::high;
  if (*p24 >= 40) return RadarLevel::medium;
  return RadarLevel::low;
}

// Levels without their own text (low, info and any other) share the low verdict.
std::string verdictFor(RadarLevel level) {
  switch (level) {
    case RadarLevel::active: return verdictActive;
    case RadarLevel::high: return verdictHigh;
    case RadarLevel::medium: return verdictMedium;
    default: return verdictLow;
  }
}

std::optional<std::string> hostOf(const std::string& url) {
  auto parsed = Url::parse(url);
  if (!parsed || parsed->host.empty()) return std::nullopt;
  return parsed->host;
}

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// updatedAt comes from the clock, not from the `now` a reader is given; that `now` only bounds the
// official signal's age.
OfficialRadarSnapshot blank(Vendor vendor, RadarLevel level) {
  OfficialRadarSnapshot snapshot;
  snapshot.vendor = vendor;
  snapshot.level = level;
  snapshot.verdict = ShownText::clean(verdictFor(level));
  snapshot.updatedAt = Date::now();
  return snapshot;
}

// An unknown status is shown lowercased as it came, e.g. "Foo_Bar" becomes "foo_bar".
std::string componentStatusText(const std::string& status) {
  const std::string lowered = asciiLowercased(status);
  if (lowered == "degraded_performance") return "性能降级";
  if (lowered == "partial_outage") return "部分中断";
  if (lowered == "major_outage") return "严重故障";
  if (lowered == "under_maintenance") return "维护中";
  return lowered;
}

}  // namespace

std::string translateConfidence(const std::string& confidence) {
  const std::string lowered = asciiLowercased(confidence);
  if (lowered == "high") return "高";
  if (lowered == "probable" || lowered == "medium" || lowered == "moderate") return "中";
  if (lowered == "low" || lowered == "experimental") return "参考";
  // An unknown confidence keeps its original letter case, unlike componentStatusText.
  return confidence;
}

std::optional<OfficialRadarSnapshot> parsePrimaryForecast(const Json& document, Date now) {
  // Each probability prefers the rounded figure, then the raw one inside `probabilities`, then a
  // top-level field.
  const Json* probabilities = memberObject(document, "probabilities");
  const auto p24 = probability({{probabilities, "rounded_24h"},
                                {probabilities, "p24h"},
                                {&document, "probability_24h"}});
  const auto p48 = probability({{probabilities, "rounded_48h"},
                                {probabilities, "p48h"},
                                {&document, "probability_48h"}});
  const auto lastReset = time({{&document, "last_reset_at"}});
  // A document holding only a confidence or a signal gives absent.
  if (!p24 && !p48 && !lastReset) return std::nullopt;

  const Json* signal = memberObject(document, "official_signal");
  std::optional<Date> detectedAt;
  std::optional<std::string> signalType;
  std::optional<std::string> signalLink;
  if (signal != nullptr) {
    detectedAt = time({{signal, "detected_at"}});
    signalType = text(signal, "type");
    // The signal's link is kept only when it parses as an address, and it is kept even when the
    // signal is too old to count.
    if (auto link = str(*signal, "source_url"); link && Url::parse(*link)) signalLink = link;
  }
  // The detection may lie up to 3600 ahead of now and less than 21600 behind: a difference of
  // 18000 counts, while 21600 or -3601 does not. A missing or unparsable detection time never
  // counts.
  const bool signalCounts =
      detectedAt && now - *detectedAt >= -3600 && now - *detectedAt < 21600;

  OfficialRadarSnapshot snapshot;
  // A counting signal makes the level active whatever the probabilities say, and its note names
  // the signal type in place of the confidence.
  if (signalCounts) {
    snapshot = blank(Vendor::gpt, RadarLevel::active);
    std::string note = "近期检测到官方重置公告";
    if (signalType) note += "（" + *signalType + "）";
    snapshot.signalNote = ShownText::clean(note);
  } else {
    // Only the 24 h figure sets the level; p48 is shown but never raises it.
    snapshot = blank(Vendor::gpt, levelBy24h(p24));
    if (auto confidence = text(&document, "confidence")) {
      snapshot.signalNote = ShownText::clean("置信度：" + translateConfidence(*confidence));
    }
  }
  snapshot.prob24hPercent = p24;
  snapshot.prob48hPercent = p48;
  snapshot.lastResetAt = lastReset;
  snapshot.sourceName = ShownText::clean(hostOf(primaryForecastSiteURL()));
  snapshot.sourceURL = signalLink ? signalLink : nonEmpty(primaryForecastSiteURL());
  return snapshot;
}

std::optional<OfficialRadarSnapshot> parseFallbackForecast(const Json& document,
                                                           const Json* stats, Date) {
  // The fields may sit inside a "forecast" object or at the top level. The last reset is read from
  // the statistics first, then from the top level, never from inside the wrapper.
  const Json* inner = memberObject(document, "forecast");
  const Json& forecast = inner != nullptr ? *inner : document;
  const auto p6 = probability({{memberObject(forecast, "next6Hours"), "probability"}});
  const auto p24 = probability({{memberObject(forecast, "next24Hours"), "probability"}});
  const auto lastReset = time({{stats, "lastResetAt"}, {&document, "lastResetAt"}});
  if (!p6 && !p24 && !lastReset) return std::nullopt;

  // A 6 h chance of 50 or more is high whatever the 24 h figure says; otherwise levelBy24h
  // decides. So p6 55 with p24 30 gives high, and p6 40 with p24 45 gives medium.
  const RadarLevel level = p6 && *p6 >= 50 ? RadarLevel::high : levelBy24h(p24);
  OfficialRadarSnapshot snapshot = blank(Vendor::gpt, level);

  std::vector<std::string> parts;
  if (auto confidence = shownStr(forecast, "confidence")) {
    parts.push_back("置信度：" + translateConfidence(*confidence));
  }
  // Needs statistics. A mean of 36.4 is shown as "36" after zero-decimal formatting; zero,
  // negative or implausible means are dropped.
  const Json* gaps = stats != nullptr ? memberObject(*stats, "gaps") : nullptr;
  // A gap longer than any window (or not finite) is one no one could mean: left out as unknown.
  if (auto mean = gaps != nullptr ? num(*gaps, "meanHours") : std::nullopt;
      mean && *mean > 0 && Plausible::windowSeconds(*mean * 3600)) {
    parts.push_back("平均间隔 " + Fmt::fixed(*mean, 0) + " 小时");
  }
  // Confidence and mean gap are joined with " · "; when neither exists, the forecast's label
  // becomes the note, and that label may itself be absent.
  if (!parts.empty()) {
    std::string note = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) note += " · " + parts[i];
    snapshot.signalNote = ShownText::clean(note);
  } else {
    snapshot.signalNote = shownStr(forecast, "label");
  }

  // Without p6, both the short-range label and its percent stay unset.
  if (p6) {
    snapshot.probShortLabel = ShownText::literal("6 小时内");
    snapshot.probShortPercent = p6;
  }
  snapshot.prob24hPercent = p24;
  snapshot.lastResetAt = lastReset;
  snapshot.sourceName = ShownText::clean(hostOf(fallbackForecastSiteURL()));
  snapshot.sourceURL = nonEmpty(fallbackForecastSiteURL());
  return snapshot;
}

std::optional<OfficialRadarSnapshot> parseGenericRadar(const Json& document, Vendor vendor,
                                                       const std::string& sourceName,
                                                       const std::string& sourceURL, Date now) {
  // A vendor whose resets are forecast may have its custom radar in a forecast site's shape.
  if (vendorInfo(vendor).resetForecast) {
    // Replaces the forecast reader's vendor, source name and link with the caller's, so even a
    // primary signal link gives way to `sourceURL`.
    const auto given = [&](OfficialRadarSnapshot snapshot) {
      snapshot.vendor = vendor;
      snapshot.sourceName = ShownText::clean(sourceName);
      snapshot.sourceURL = sourceURL;
      return snapshot;
    };
    // For such a vendor, a document holding just probability_24h: 30 is read as a primary
    // forecast, not as a generic radar.
    if (auto snapshot = parsePrimaryForecast(document, now)) return given(std::move(*snapshot));
    const Json* forecast = memberObject(document, "forecast");
    // The fallback shape needs a forecast.next24Hours object. With no statistics, its last reset
    // comes only from the top level.
    if (forecast != nullptr && memberObject(*forecast, "next24Hours") != nullptr) {
      if (auto snapshot = parseFallbackForecast(document, nullptr, now)) {
        return given(std::move(*snapshot));
      }
    }
  }

  const Json* status = memberObject(document, "status");
  bool open = false;
  // The first key holding a flag decides, even when it is false: a false status.window_open stops
  // the search before a true is_resetting is looked at.
  for (const Key& key : {Key{status, "window_open"}, Key{&document, "window_open"},
                         Key{&document, "is_resetting"}}) {
    if (auto value = key.parent ? flag(*key.parent, key.name) : std::nullopt) {
      open = *value;
      break;
    }
  }
  const auto p12 = probability({{status, "current_probability_12h"}, {&document, "probability_12h"}});
  const auto p24 = probability({{status, "current_probability_24h"},
                                {&document, "probability_24h"},
                                {&document, "probability"}});
  const auto p48 = probability({{status, "current_probability_48h"}, {&document, "probability_48h"}});
  const auto lastReset = time({{memberObject(document, "latest_verified_reset"), "timestamp"},
                               {&document, "last_reset_at"}});
  const auto next = time({{memberObject(document, "forecast"), "next_estimated_window"},
                          {&document, "next_reset_at"}});
  std::optional<std::string> message;
  // The first present of message, verdict and label becomes the verdict text.
  for (std::string_view key : {"message", "verdict", "label"}) {
    if ((message = shownStr(document, key))) break;
  }
  // A document holding only probability_48h gives absent.
  if (!open && !p12 && !p24 && !lastReset && !next && !message) return std::nullopt;

  // An open window gives active; otherwise a 12 h chance of 50 or more gives high; otherwise the
  // 24 h figure decides.
  RadarLevel level = RadarLevel::low;
  if (open) {
    level = RadarLevel::active;
  } else if (p12 && *p12 >= 50) {
    level = RadarLevel::high;
  } else {
    level = levelBy24h(p24);
  }
  OfficialRadarSnapshot snapshot = blank(vendor, level);
  // The message replaces the level's verdict text but leaves the computed level unchanged.
  if (message) snapshot.verdict = ShownText::clean(*message);
  if (p12) {
    snapshot.probShortLabel = ShownText::literal("12 小时内");
    snapshot.probShortPercent = p12;
  }
  snapshot.prob24hPercent = p24;
  snapshot.prob48hPercent = p48;
  snapshot.lastResetAt = lastReset;
  snapshot.nextEstimatedAt = next;
  snapshot.sourceName = ShownText::clean(sourceName);
  snapshot.sourceURL = sourceURL;
  return snapshot;
}

std::optional<OfficialServiceStatus> parseStatuspage(const Json& document,
                                                     const std::string& pageURL) {
  const Json* status = memberObject(document, "status");
  // Without a status object the result is absent, which fetchStatuspage records as an answer
  // holding no status.
  if (status == nullptr) return std::nullopt;

  OfficialServiceStatus result;
  // A missing indicator is taken as "none".
  result.indicator = shownStr(*status, "indicator").value_or(ShownText::literal("none"));
  const std::string description = textOr(shownStr(*status, "description"), "");

  // Only a list of objects names an incident; one element of another kind anywhere spoils it.
  if (const Json* incidents = member(document, "incidents");
      incidents != nullptr && incidents->is_array() && !incidents->empty() &&
      std::all_of(incidents->begin(), incidents->end(),
                  [](const Json& incident) { return incident.is_object(); })) {
    result.incidentTitle = shownStr(incidents->front(), "name");
  }

  if (const Json* components = member(document, "components");
      components != nullptr && components->is_array()) {
    for (const Json& component : *components) {
      // At most six degraded components are listed. Group entries, blank names, a missing status
      // and "operational" in any case are skipped; {name: " API ", status: "partial_outage"}
      // becomes the trimmed name followed by the translated status in parentheses.
      if (result.degradedComponents.size() == 6) break;
      if (!component.is_object()) continue;
      if (flag(component, "group").value_or(false)) continue;
      const auto name = shownStr(component, "name");
      if (!name) continue;
      const std::string trimmed = trimWhitespace(*name);
      if (trimmed.empty()) continue;
      const auto componentStatus = shownStr(component, "status");
      if (!componentStatus || asciiLowercased(*componentStatus) == "operational") continue;
      result.degradedComponents.push_back(
          ShownText::clean(trimmed + "（" + componentStatusText(*componentStatus) + "）"));
    }
  }

  const std::string& indicator = result.indicator;
  // The indicator is compared with exact letter case. An unknown one, such as "None", falls to the
  // description, or to a fixed unknown text when the description is empty.
  if (indicator == "none") {
    result.summary =
        ShownText::clean(result.degradedComponents.empty() ? "全部系统正常" : "部分组件性能降级");
  } else if (indicator == "minor") {
    result.summary = ShownText::literal("轻微异常");
  } else if (indicator == "major") {
    result.summary = ShownText::literal("部分故障");
  } else if (indicator == "critical") {
    result.summary = ShownText::literal("严重故障");
  } else if (indicator == "maintenance") {
    result.summary = ShownText::literal("维护中");
  } else {
    result.summary = ShownText::clean(description.empty() ? "状态未知" : description);
  }
  // An empty page address leaves pageURL absent.
  result.pageURL = nonEmpty(pageURL);
  return result;
}

}  // namespace meterly::RadarProvider
