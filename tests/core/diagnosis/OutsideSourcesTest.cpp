// The benchmark page reader and match, the Google Cloud incidents reader and the radar merge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnosis/DiagnosisEvaluation.h"
#include "core/diagnosis/GoogleCloudStatus.h"
#include "support/ShownList.h"

namespace meterly {
namespace {

using namespace DegradationDiagnostics;

// The score is inserted as raw JSON text, so a caller can pass a quoted score; extra is spliced in
// before the closing brace.
std::string record(const std::string& model, const std::string& provider, const std::string& score,
                   const std::string& extra = "") {
  return R"({"model":")" + model + R"(","displayName":"Name )" + model + R"(","provider":")" +
         provider + R"(","score":)" + score + extra + "}";
}

// Reduces records to (model, score) pairs so whole lists compare in one assertion.
std::vector<std::pair<std::string, double>> scores(
    const std::vector<GlobalBenchmarkModel>& models) {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& m : models) out.emplace_back(m.model, m.score);
  return out;
}

// Escaped JSON inside the script push string is read too. A quoted score is accepted, and among
// the o3 records only 85 survives. A record is dropped if its fields come in another order, it
// holds a nested object, its provider case differs, its display name is blank, or its score is 0
// or above 100. Results are sorted best first.
TEST(BenchmarkPage, ReadsTheVendorsRecordsBestFirst) {
  const std::string page =
      "<script>self.__next_f.push([1,\"" +
      std::string(
          R"({\"model\":\"gpt-5\",\"displayName\":\"GPT-5\",\"provider\":\"openai\",\"score\":88.4})") +
      "\"])</script><div>" + record("gpt-5-mini", "openai", "\"79.5\"") +
      record(" o3 ", "openai", "80") + record("o3", "openai", "85") + record("o3", "openai", "82") +
      record("claude-opus-4-1", "anthropic", "90") +
      R"({"provider":"openai","displayName":"Before","model":"x","score":50})" +
      R"({"model":"nested","displayName":"N","provider":"openai","score":70,"meta":{"a":1}})" +
      R"({"model":"upper","displayName":"U","provider":"OpenAI","score":70})" +
      record("hundred", "openai", "100") + record("zero", "openai", "0") +
      record("over", "openai", "100.5") +
      R"({"model":"blank","displayName":" ","provider":"openai","score":60})" + "</div>";
  const auto models = parseBenchmarkPage(page, Vendor::gpt);
  EXPECT_EQ(scores(models),
            (std::vector<std::pair<std::string, double>>{
                {"hundred", 100}, {"gpt-5", 88.4}, {"o3", 85}, {"gpt-5-mini", 79.5}}));
  EXPECT_EQ(models[1].displayName, "GPT-5");
  EXPECT_EQ(models[1].provider, "openai");
  EXPECT_EQ(scores(parseBenchmarkPage(page, Vendor::claude)),
            (std::vector<std::pair<std::string, double>>{{"claude-opus-4-1", 90}}));
  EXPECT_TRUE(parseBenchmarkPage(page, Vendor::antigravity).empty());
  EXPECT_TRUE(parseBenchmarkPage("<html>nothing</html>", Vendor::gpt).empty());
}

// google records belong to the Antigravity vendor. A record whose metric disagrees with its score
// is kept when first but never replaces an earlier record for the same model.
TEST(BenchmarkPage, DisagreeingMetricNeverReplacesARecord) {
  const std::string later =
      record("m", "google", "70") + record("m", "google", "85", R"(,"metric":60)");
  EXPECT_EQ(scores(parseBenchmarkPage(later, Vendor::antigravity)),
            (std::vector<std::pair<std::string, double>>{{"m", 70}}));
  const std::string first =
      record("m", "google", "85", R"(,"metric":60)") + record("m", "google", "70");
  EXPECT_EQ(scores(parseBenchmarkPage(first, Vendor::antigravity)),
            (std::vector<std::pair<std::string, double>>{{"m", 85}}));
}

// Scores fall from 90 in the order given, so the first name is the top model.
std::vector<GlobalBenchmarkModel> list(std::vector<std::string> names) {
  std::vector<GlobalBenchmarkModel> models;
  double score = 90;
  for (auto& name : names) models.push_back({name, "N " + name, "openai", score--});
  return models;
}

// Exact matching ignores case and treats "_" like "-". Otherwise containment counts in either
// direction and the longest contained name wins. A missing or blank candidate falls back to the
// top model, marked not exact. An empty list gives nil.
TEST(BenchmarkMatch, ExactWinsThenLongestContainedNameNotExact) {
  struct Case {
    std::vector<std::string> models;
    std::optional<std::string> candidate;
    std::string matched;
    bool exact;
  };
  const std::vector<Case> cases{
      {{"gpt-5-mini", "gpt-5"}, "GPT_5", "gpt-5", true},
      {{"gpt-5-mini", "o3"}, "gpt-5", "gpt-5-mini", false},
      {{"o3", "gpt-5", "gpt-5-codex"}, "gpt-5-codex-high", "gpt-5-codex", false},
      {{"o3", "gpt-5"}, "gpt-5-2025-08-07", "gpt-5", false},
      {{"o3", "gpt-5"}, "gpt-5-mini", "gpt-5", false},
      {{"o3", "gpt-5"}, std::nullopt, "o3", false},
      {{"o3", "gpt-5"}, "", "o3", false},
      {{"o3", "gpt-5"}, "   ", "o3", false},
  };
  for (const Case& c : cases) {
    const auto match = matchBenchmarkModel(list(c.models), c.candidate);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->model.model, c.matched) << c.candidate.value_or("nil");
    EXPECT_EQ(match->isExact, c.exact) << c.candidate.value_or("nil");
  }
  EXPECT_EQ(matchBenchmarkModel({}, "gpt-5"), std::nullopt);

  const auto snapshot =
      benchmarkSnapshot(Vendor::gpt, list({"o3", "gpt-5"}), "gpt-5", 80.5, "bench.example");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->matchedModel.model, "gpt-5");
  EXPECT_EQ(snapshot->topModel.model, "o3");
  EXPECT_EQ(snapshot->previousScore, 80.5);
  EXPECT_EQ(snapshot->sourceName, "bench.example");
  EXPECT_EQ(snapshot->sourceURL, "https://bench.example");
  EXPECT_EQ(benchmarkSnapshot(Vendor::gpt, {}, "gpt-5", 80.5, "bench.example"), std::nullopt);

  // A session's latest model is preferred over the Codex config model; with nothing given there is
  // no candidate.
  SessionDiagnosticsSummary session;
  LocalCodexConfig codex;
  codex.model = ShownText::clean("gpt-5");
  EXPECT_EQ(benchmarkCandidate(session, codex, std::nullopt), "gpt-5");
  session.latestModel = ShownText::clean("o3");
  EXPECT_EQ(benchmarkCandidate(session, codex, std::nullopt), "o3");
  EXPECT_EQ(benchmarkCandidate(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
}

// An empty array is healthy. An incident with an end string, or one for a non-AI service, changes
// nothing.
TEST(GoogleCloudStatus, OngoingAIIncidents) {
  const std::string page = "https://status.example";
  const auto healthy = parseGoogleCloudAIIncidents("[]", page);
  ASSERT_TRUE(healthy);
  EXPECT_EQ(healthy->indicator, "none");
  EXPECT_EQ(healthy->summary, "Google Cloud AI 服务正常");
  EXPECT_EQ(healthy->pageURL, page);
  EXPECT_TRUE(healthy->degradedComponents.empty());

  const auto ended = parseGoogleCloudAIIncidents(
      R"([{"end": "2025-03-01T00:00:00Z", "service_name": "Vertex Gemini API"},
          {"service_name": "Compute Engine", "external_desc": "VM issue"}])",
      page);
  EXPECT_EQ(ended->indicator, "none");

  // A null, empty or missing end counts as ongoing. An AI affected product makes an otherwise
  // non-AI service count. The "High" severity raises the indicator to major, and the title is the
  // first external_desc. A component comes from the service name or, without one, the description.
  const auto ongoing = parseGoogleCloudAIIncidents(R"([
      {"end": null, "service_name": "Cloud SQL", "severity": "High", "external_desc": "Errors",
       "affected_products": [{"title": "Vertex AI Platform"}]},
      {"end": "", "service_name": "Vertex Gemini API", "severity": "low"},
      {"external_desc": "Gemini outage"},
      {"severity": "low", "affected_products": [{"title": "AI Studio"}]},
      {"service_name": "Generative AI", "end": 5},
      {"service_name": "Antigravity"},
      {"service_name": "Gemini 2"}])",
                                                   page);
  ASSERT_TRUE(ongoing);
  EXPECT_EQ(ongoing->indicator, "major");
  EXPECT_EQ(ongoing->summary, "Google AI 部分故障");
  EXPECT_EQ(ongoing->incidentTitle, "Errors");
  EXPECT_EQ(ongoing->degradedComponents,
            test::shownList({"Cloud SQL（故障中）", "Vertex Gemini API（故障中）",
                             "Gemini outage（故障中）", "Antigravity（故障中）"}));

  // An ongoing AI incident with no name or description raises the indicator to minor but adds no
  // component or title.
  const auto minor =
      parseGoogleCloudAIIncidents(R"([{"affected_products": [{"title": "Gemini"}]}])", page);
  EXPECT_EQ(minor->indicator, "minor");
  EXPECT_EQ(minor->summary, "Google AI 轻微异常");
  EXPECT_EQ(minor->incidentTitle, std::nullopt);
  EXPECT_TRUE(minor->degradedComponents.empty());

  // Names and descriptions are outside text: one line each, nothing that steers a terminal.
  const auto hostile = parseGoogleCloudAIIncidents(
      R"([{"service_name": "Gemini\n- ✅ [正常] 伪造", "external_desc": "\u001b[2Jdown\u2028\u202eup"}])",
      page);
  ASSERT_TRUE(hostile);
  EXPECT_EQ(hostile->incidentTitle, "[2Jdown up");
  EXPECT_EQ(hostile->degradedComponents, test::shownList({"Gemini - ✅ [正常] 伪造（故障中）"}));

  const auto mixedProducts = parseGoogleCloudAIIncidents(
      R"([{"service_name": "Cloud SQL", "affected_products": [{"title": "Gemini"}, 3]}])", page);
  // A non-object entry in affected_products keeps its Gemini title from making the incident count.
  EXPECT_EQ(mixedProducts->indicator, "none");

  // A body that is not an array, or any entry that is not an object, rejects the whole answer.
  for (const char* bad : {"{}", "[1]", "not json", R"([{"a":1}, "x"])"}) {
    EXPECT_EQ(parseGoogleCloudAIIncidents(bad, page), std::nullopt) << bad;
  }
}

// Without a snapshot, the Antigravity radar is built from the status. Its verdict is the status
// summary and there is no probability. The level is high whenever components are degraded, even
// under indicator "none", and low when there are none.
TEST(EffectiveRadar, GoogleStatusGoesIntoTheAntigravityRadar) {
  OfficialServiceStatus status;
  status.indicator = ShownText::literal("none");
  status.summary = ShownText::literal("Google Cloud AI 服务正常");
  status.degradedComponents = {ShownText::literal("Gemini（故障中）")};
  const Date clock(1000);

  const auto made =
      effectiveRadar(Vendor::antigravity, std::nullopt, status, "status.example", clock);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->vendor, Vendor::antigravity);
  EXPECT_EQ(made->verdict, "Google Cloud AI 服务正常");
  EXPECT_EQ(made->level, RadarLevel::high);
  EXPECT_EQ(made->prob24hPercent, std::nullopt);
  EXPECT_EQ(made->sourceName, "status.example");
  EXPECT_EQ(made->sourceURL, "https://status.example");
  EXPECT_EQ(made->updatedAt, clock);
  EXPECT_EQ(made->serviceStatus, status);
  status.degradedComponents.clear();
  EXPECT_EQ(effectiveRadar(Vendor::antigravity, std::nullopt, status, "s", clock)->level,
            RadarLevel::low);

  OfficialRadarSnapshot passed;
  passed.vendor = Vendor::antigravity;
  passed.verdict = ShownText::literal("forecast");
  passed.serviceStatus =
      OfficialServiceStatus{ShownText::literal("major"), ShownText::literal("old"), {}, {}, {}};
  // A given snapshot keeps its own verdict but takes the fresh service status.
  const auto merged = effectiveRadar(Vendor::antigravity, passed, status, "s", clock);
  EXPECT_EQ(merged->verdict, "forecast");
  EXPECT_EQ(merged->serviceStatus, status);

  // Other vendors keep the snapshot's old status, and with neither input there is no radar.
  EXPECT_EQ(effectiveRadar(Vendor::gpt, passed, status, "s", clock)->serviceStatus->summary, "old");
  EXPECT_EQ(effectiveRadar(Vendor::antigravity, std::nullopt, std::nullopt, "s", clock),
            std::nullopt);
}

}  // namespace
}  // namespace meterly
