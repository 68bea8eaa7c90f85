/*
 * Tests RadarProvider's readers on in-memory nlohmann JSON documents, with no network: the
 * probability normalisation shared by the primary, fallback and generic readers; the generic
 * format's key precedence, levels and times; the primary and fallback forecast formats; Statuspage
 * summaries; and the wording of confidence values. Every reader gets the fixed clock kNow, so the
 * age of an official signal is the same on every run. The local helper hostOf turns a site URL
 * into the expected source name, and generic calls parseGenericRadar with a fixed source name and
 * URL that each test expects back unchanged.
 */
#include <gtest/gtest.h>

#include "core/util/Url.h"
#include "providers/radar/RadarProvider.h"
#include "support/ShownList.h"

namespace meterly {
namespace {

using nlohmann::json;
namespace Radar = RadarProvider;

// Signal times below are set as offsets from this instant in hours of 3600 seconds.
const Date kNow(1'760'000'000);

// Gives nullopt when the URL does not parse or has no host, so an empty site URL is compared as no
// source name.
std::optional<std::string> hostOf(const std::string& url) {
  auto parsed = Url::parse(url);
  if (!parsed || parsed->host.empty()) return std::nullopt;
  return parsed->host;
}

// Claude is the default vendor, so the GPT-specific reading happens only when a test asks for it.
std::optional<OfficialRadarSnapshot> generic(const json& document, Vendor vendor = Vendor::claude) {
  return Radar::parseGenericRadar(document, vendor, "radar.example", "https://radar.example/x",
                                  kNow);
}

// The three readers must agree. As the cases show, values from 0 to 1 are fractions (0.35 to 35, 1
// to 100), larger numbers are percentages capped at 100 (140 to 100), numeric text is parsed, true
// counts as 100, and a negative number or other text gives no value.
TEST(RadarReaders, ProbabilitiesAreNormalisedAlike) {
  struct Case { json value; std::optional<double> expected; };
  const Case cases[] = {{0.5, 50}, {50, 50}, {"50", 50}, {1, 100}, {0, 0}, {140, 100},
                        {-1, std::nullopt}, {"x", std::nullopt}, {true, 100}, {0.35, 35}};
  for (const Case& t : cases) {
    // last_reset_at keeps the snapshot present even when the probability is rejected, so only the
    // percentage is compared.
    const auto primary = Radar::parsePrimaryForecast({{"probability_24h", t.value},
                                                      {"last_reset_at", 1'759'000'000}}, kNow);
    ASSERT_TRUE(primary) << t.value;
    EXPECT_EQ(primary->prob24hPercent, t.expected) << t.value;
    // "message" serves the same purpose for the generic reader.
    const auto mine = generic({{"probability_24h", t.value}, {"message", "m"}});
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->prob24hPercent, t.expected) << t.value;
    const auto fallback =
        Radar::parseFallbackForecast({{"next24Hours", {{"probability", t.value}}},
                                      {"lastResetAt", 1'759'000'000}}, nullptr, kNow);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->prob24hPercent, t.expected) << t.value;
  }
}

// In the generic format the first probability key found decides even when its value is rejected. A
// 12 h value of at least 50 or a 24 h value of at least 70 gives high, 40 gives medium and 10
// gives low. A numeric or boolean window flag decides and a text flag is skipped. The verdict is
// read from "message", then "verdict", then "label", with a number turned into text. A 48 h
// probability or a closed window alone, a non-object status, and an empty or non-object document
// give no snapshot.
TEST(RadarReaders, GenericFormat) {
  struct Case {
    const char* name;
    json document;
    bool present;
    RadarLevel level;
    std::string verdict;
    std::optional<double> p12, p24, p48;
  };
  const Case cases[] = {
      {"first probability key decides even when rejected",
       {{"status", {{"current_probability_24h", -1}}}, {"probability_24h", 80}, {"message", "m"}},
       true, RadarLevel::low, "m", std::nullopt, std::nullopt, std::nullopt},
      {"12 h probability below 50 and 24 h of 70",
       {{"probability_12h", 49}, {"probability_24h", 70}},
       true, RadarLevel::high, "极可能即将官方重置", 49, 70, std::nullopt},
      {"12 h probability of 50 wins over a low 24 h",
       {{"status", {{"current_probability_12h", 0.5}}}, {"probability", 0.1}},
       true, RadarLevel::high, "极可能即将官方重置", 50, 10, std::nullopt},
      {"medium", {{"probability", 40}, {"probability_48h", 90}},
       true, RadarLevel::medium, "较可能近期重置", std::nullopt, 40, 90},
      {"text flag is ignored, next key decides",
       {{"window_open", "true"}, {"is_resetting", true}},
       true, RadarLevel::active, "检测到官方重置信号", std::nullopt, std::nullopt, std::nullopt},
      {"status flag false decides over a later true",
       {{"status", {{"window_open", false}}}, {"window_open", true}, {"probability_24h", 10}},
       true, RadarLevel::low, "短期官方重置概率较低", std::nullopt, 10, std::nullopt},
      {"numeric flag", {{"window_open", 2}}, true, RadarLevel::active, "检测到官方重置信号",
       std::nullopt, std::nullopt, std::nullopt},
      {"message only", {{"message", "今天不会"}}, true, RadarLevel::low, "今天不会",
       std::nullopt, std::nullopt, std::nullopt},
      {"verdict then label", {{"label", "L"}, {"verdict", 7}}, true, RadarLevel::low, "7",
       std::nullopt, std::nullopt, std::nullopt},
      {"only a 48 h probability", {{"probability_48h", 90}}, false, RadarLevel::low, "",
       std::nullopt, std::nullopt, std::nullopt},
      {"closed window alone", {{"window_open", false}}, false, RadarLevel::low, "",
       std::nullopt, std::nullopt, std::nullopt},
      {"status not an object", {{"status", "open"}}, false, RadarLevel::low, "", std::nullopt,
       std::nullopt, std::nullopt},
      {"empty", json::object(), false, RadarLevel::low, "", std::nullopt, std::nullopt,
       std::nullopt},
      {"not an object", json::array({1}), false, RadarLevel::low, "", std::nullopt,
       std::nullopt, std::nullopt},
  };
  // ASSERT stops at a presence mismatch; the absent cases have nothing more to compare.
  for (const Case& t : cases) {
    const auto snapshot = generic(t.document);
    ASSERT_EQ(snapshot.has_value(), t.present) << t.name;
    if (!snapshot) continue;
    EXPECT_EQ(snapshot->vendor, Vendor::claude) << t.name;
    EXPECT_EQ(snapshot->level, t.level) << t.name;
    EXPECT_EQ(snapshot->verdict, t.verdict) << t.name;
    EXPECT_EQ(snapshot->probShortPercent, t.p12) << t.name;
    // The short-window label is set only when a 12 h probability was read.
    EXPECT_EQ(snapshot->probShortLabel,
              t.p12 ? std::optional<std::string>("12 小时内") : std::nullopt) << t.name;
    EXPECT_EQ(snapshot->prob24hPercent, t.p24) << t.name;
    EXPECT_EQ(snapshot->prob48hPercent, t.p48) << t.name;
    EXPECT_EQ(snapshot->sourceName, "radar.example");
    EXPECT_EQ(snapshot->sourceURL, "https://radar.example/x");
    // The generic reader sets none of these three fields in any of the cases.
    EXPECT_FALSE(snapshot->serviceStatus);
    EXPECT_FALSE(snapshot->errorMessage);
    EXPECT_FALSE(snapshot->signalNote);
  }
}

// The unreadable "garbage" timestamp is passed over for last_reset_at, whose ISO text is 1 767 601
// 800 seconds. The millisecond value 1 767 700 000 000 becomes 1 767 700 000 seconds, and
// next_reset_at of 5 is not used.
TEST(RadarReaders, GenericTimes) {
  const auto snapshot = generic({{"latest_verified_reset", {{"timestamp", "garbage"}}},
                                 {"last_reset_at", "2026-01-05T08:30:00Z"},
                                 {"forecast", {{"next_estimated_window", 1'767'700'000'000}}},
                                 {"next_reset_at", 5}});
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->lastResetAt, Date(1'767'601'800));
  EXPECT_EQ(snapshot->nextEstimatedAt, Date(1'767'700'000));
  // Times alone, with no probability or flag, give the low level.
  EXPECT_EQ(snapshot->level, RadarLevel::low);
}

// For GPT the generic reader takes the forecast services' own formats: probability_24h of 75 gives
// high, while window_open, message and probability_12h are not read.
TEST(RadarReaders, GenericForGptReadsTheForecastServicesFormats) {
  const json primary = {{"probability_24h", 75}, {"window_open", true}, {"message", "ignored"},
                        {"probability_12h", 90}};
  auto snapshot = generic(primary, Vendor::gpt);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->level, RadarLevel::high);
  EXPECT_EQ(snapshot->verdict, "极可能即将官方重置");
  EXPECT_FALSE(snapshot->probShortPercent);
  EXPECT_EQ(snapshot->sourceName, "radar.example");
  EXPECT_EQ(snapshot->sourceURL, "https://radar.example/x");
  // The same document for another vendor is read as the generic format.
  snapshot = generic(primary, Vendor::antigravity);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->level, RadarLevel::active);
  EXPECT_EQ(snapshot->verdict, "ignored");

  const json fallback = {{"forecast", {{"next24Hours", {{"probability", 0.45}}},
                                       {"next6Hours", {{"probability", 10}}}}}};
  // The fallback format under GPT: 0.45 becomes 45 percent, which is medium, and the short window
  // is labelled as 6 hours.
  snapshot = generic(fallback, Vendor::gpt);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->level, RadarLevel::medium);
  EXPECT_EQ(snapshot->probShortLabel, "6 小时内");
  EXPECT_EQ(snapshot->sourceName, "radar.example");
}

// A signal counts only within a window around kNow: 5 h ago or 0.9 h ahead gives active, while 6 h
// or 7 h ago, or 1.1 h ahead, gives low and the confidence note. The signal's link becomes
// sourceURL either way, while sourceName stays the host of the primary site URL.
TEST(RadarReaders, PrimaryForecast) {
  const json base = {{"last_reset_at", 1'759'990'000}, {"confidence", "Moderate"}};
  auto withSignal = [&](double hoursAgo, std::optional<std::string> type) {
    json d = base;
    // detected_at is given in seconds, hoursAgo before kNow; a negative hoursAgo places it in the
    // future.
    d["official_signal"] = {{"detected_at", kNow.seconds - hoursAgo * 3600},
                            {"source_url", "https://x.example/post"}};
    if (type) d["official_signal"]["type"] = *type;
    return d;
  };

  auto s = Radar::parsePrimaryForecast(withSignal(5, "tweet"), kNow);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->level, RadarLevel::active);
  EXPECT_EQ(s->verdict, "检测到官方重置信号");
  EXPECT_EQ(s->signalNote, "近期检测到官方重置公告（tweet）");
  EXPECT_EQ(s->sourceURL, "https://x.example/post");
  EXPECT_EQ(s->lastResetAt, Date(1'759'990'000));
  EXPECT_EQ(s->sourceName, hostOf(Radar::primaryForecastSiteURL()));

  s = Radar::parsePrimaryForecast(withSignal(5, std::nullopt), kNow);
  EXPECT_EQ(s->signalNote, "近期检测到官方重置公告");
  s = Radar::parsePrimaryForecast(withSignal(-0.9, std::nullopt), kNow);  // an hour ahead at most
  EXPECT_EQ(s->level, RadarLevel::active);

  for (double hoursAgo : {7.0, 6.0, -1.1}) {
    s = Radar::parsePrimaryForecast(withSignal(hoursAgo, "x"), kNow);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->level, RadarLevel::low) << hoursAgo;
    EXPECT_EQ(s->signalNote, "置信度：中") << hoursAgo;
    EXPECT_EQ(s->sourceURL, "https://x.example/post");  // the link is kept either way
  }

  // A signal with only a detection time, and nothing else in the document, gives no snapshot.
  EXPECT_FALSE(Radar::parsePrimaryForecast(
      {{"official_signal", {{"detected_at", kNow.seconds}}}}, kNow));

  // probabilities.p24h of 0.72 is read over the top-level probability_24h of 5, and the text in
  // rounded_24h is skipped. Since "not a url" is no link, sourceURL falls back to the primary site
  // URL, or to none when that URL is empty.
  s = Radar::parsePrimaryForecast({{"probabilities", {{"rounded_24h", "x"}, {"p24h", 0.72},
                                                      {"p48h", 88}}},
                                   {"probability_24h", 5},
                                   {"official_signal", {{"source_url", "not a url"}}}},
                                  kNow);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->prob24hPercent, 72);
  EXPECT_EQ(s->prob48hPercent, 88);
  EXPECT_EQ(s->level, RadarLevel::high);
  EXPECT_FALSE(s->signalNote);
  EXPECT_FALSE(s->probShortLabel);
  EXPECT_EQ(s->sourceURL, Radar::primaryForecastSiteURL().empty()
                              ? std::nullopt
                              : std::optional<std::string>(Radar::primaryForecastSiteURL()));
}

// The 6 h probability of 60 gives high despite a 24 h value of 10; "HIGH" is translated, the mean
// gap of 36.4 is shown rounded as 36, and the two notes are joined with " · ". The statistics' ISO
// lastResetAt replaces the document's 1 700 000 000.
TEST(RadarReaders, FallbackForecast) {
  const json stats = {{"lastResetAt", "2026-01-05T08:30:00Z"}, {"gaps", {{"meanHours", 36.4}}}};
  auto s = Radar::parseFallbackForecast(
      {{"forecast", {{"next6Hours", {{"probability", 60}}}, {"next24Hours", {{"probability", 10}}},
                     {"confidence", "HIGH"}, {"label", "unused"}}},
       {"lastResetAt", 1'700'000'000}},
      &stats, kNow);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->level, RadarLevel::high);
  EXPECT_EQ(s->probShortLabel, "6 小时内");
  EXPECT_EQ(s->probShortPercent, 60);
  EXPECT_EQ(s->prob24hPercent, 10);
  EXPECT_FALSE(s->prob48hPercent);
  EXPECT_EQ(s->signalNote, "置信度：高 · 平均间隔 36 小时");
  EXPECT_EQ(s->lastResetAt, Date(1'767'601'800));
  EXPECT_EQ(s->sourceName, hostOf(Radar::fallbackForecastSiteURL()));

  // Without a "forecast" wrapper the probabilities are read at the top level, and with no
  // confidence the label becomes the note. A mean gap of 0 is not shown.
  const json zeroGap = {{"gaps", {{"meanHours", 0}}}};
  s = Radar::parseFallbackForecast({{"next6Hours", {{"probability", 20}}}, {"label", "平静"},
                                    {"lastResetAt", 1'700'000'000}},
                                   &zeroGap, kNow);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->level, RadarLevel::low);
  EXPECT_EQ(s->signalNote, "平静");
  EXPECT_EQ(s->lastResetAt, Date(1'700'000'000));  // from the document when the stats have none

  // A mean gap no one could mean (longer than any window, not finite) is left out as unknown.
  const json forecast = {{"forecast", {{"next24Hours", {{"probability", 10}}}, {"confidence", "low"}}}};
  // 1e308 and 8785 hours are dropped, while 8784 (366 days of 24 hours) is still shown.
  for (const double hours : {1e308, 8785.0}) {
    const json absurdGap = {{"gaps", {{"meanHours", hours}}}};
    s = Radar::parseFallbackForecast(forecast, &absurdGap, kNow);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->signalNote, "置信度：参考") << hours;
  }
  const json yearGap = {{"gaps", {{"meanHours", 8784}}}};
  s = Radar::parseFallbackForecast(forecast, &yearGap, kNow);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->signalNote, "置信度：参考 · 平均间隔 8784 小时");

  // The document's own lastResetAt is read at its top level, not inside "forecast".
  EXPECT_FALSE(Radar::parseFallbackForecast(
      {{"forecast", {{"lastResetAt", 1'700'000'000}, {"confidence", "high"}}}}, nullptr, kNow));
}

// In components, group entries, blank names and missing statuses are skipped. Names are trimmed,
// statuses are compared without regard to case, an unknown status is shown lowercased, and repeats
// are kept. A degraded component changes the summary even when the indicator is "none", and the
// first incident's name becomes the title.
TEST(RadarReaders, Statuspage) {
  json components = json::array();
  components.push_back({{"name", "Group"}, {"status", "major_outage"}, {"group", true}});
  components.push_back({{"name", " API \n"}, {"status", "Partial_Outage"}});
  components.push_back({{"name", "Fine"}, {"status", "operational"}});
  components.push_back({{"name", "   "}, {"status", "major_outage"}});
  components.push_back({{"name", "NoStatus"}});
  for (const char* status : {"degraded_performance", "major_outage", "under_maintenance",
                             "Something_Else", "major_outage", "major_outage"}) {
    components.push_back({{"name", "C"}, {"status", status}});
  }
  const json page = {{"status", {{"indicator", "none"}, {"description", "desc"}}},
                     {"incidents", json::array({{{"name", "Elevated errors"}}, {{"name", "b"}}})},
                     {"components", components}};
  auto status = Radar::parseStatuspage(page, "https://status.example");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->indicator, "none");
  EXPECT_EQ(status->summary, "部分组件性能降级");
  EXPECT_EQ(status->incidentTitle, "Elevated errors");
  EXPECT_EQ(status->pageURL, "https://status.example");
  EXPECT_EQ(status->degradedComponents,
            test::shownList({"API（部分中断）", "C（性能降级）", "C（严重故障）", "C（维护中）",
                             "C（something_else）", "C（严重故障）"}));

  // A missing indicator reads like "none". A known lowercase indicator gives its fixed text even
  // when there is a description. "None" takes the description instead, and "odd" without one gives
  // the unknown text.
  struct Case { json status; std::string summary; };
  const Case summaries[] = {
      {{{"indicator", "none"}}, "全部系统正常"},
      {json::object(), "全部系统正常"},
      {{{"indicator", "minor"}}, "轻微异常"},
      {{{"indicator", "major"}, {"description", "Partial"}}, "部分故障"},
      {{{"indicator", "critical"}}, "严重故障"},
      {{{"indicator", "maintenance"}}, "维护中"},
      {{{"indicator", "None"}, {"description", "自己的话"}}, "自己的话"},
      {{{"indicator", "odd"}}, "状态未知"},
  };
  for (const Case& t : summaries) {
    // "incidents" as text rather than a list gives no title.
    status = Radar::parseStatuspage({{"status", t.status}, {"incidents", "none"}}, "p");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->summary, t.summary) << t.status;
    EXPECT_FALSE(status->incidentTitle);
    EXPECT_TRUE(status->degradedComponents.empty());
  }
  // A status that is not an object, or no status at all, gives no summary.
  EXPECT_FALSE(Radar::parseStatuspage({{"status", "ok"}}, "p"));
  EXPECT_FALSE(Radar::parseStatuspage(json::object(), "p"));
  // An incident list that holds a non-object anywhere gives no title, even after a well-formed
  // first entry.
  EXPECT_FALSE(Radar::parseStatuspage({{"status", json::object()}, {"incidents", json::array({1})}},
                                      "p")->incidentTitle);
  // Not a list of objects: a non-object after an object gives no title either.
  EXPECT_FALSE(Radar::parseStatuspage({{"status", json::object()},
                                       {"incidents", json::array({{{"name", "Outage"}}, "later"})}},
                                      "p")->incidentTitle);
}

// Matching ignores case: high becomes 高; probable, medium and moderate become 中; low and
// experimental become 参考; anything else, numbers included, is returned unchanged.
TEST(RadarReaders, TranslateConfidence) {
  const std::pair<std::string, std::string> cases[] = {
      {"High", "高"}, {"probable", "中"}, {"MEDIUM", "中"}, {"Moderate", "中"},
      {"low", "参考"}, {"Experimental", "参考"}, {"0.8", "0.8"}, {"Unsure", "Unsure"}};
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(Radar::translateConfidence(input), expected) << input;
  }
}

}  // namespace
}  // namespace meterly
