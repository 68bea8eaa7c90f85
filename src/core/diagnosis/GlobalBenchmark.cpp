/*
 * Extracts one vendor's model scores from a benchmark web page with a regex instead of an HTML
 * parser, and picks the record that fits a configured model. parseBenchmarkPage turns escaped
 * quotes into plain ones so that records inside script strings read as JSON, scans for flat
 * objects, and keeps the best-scoring record per model. matchBenchmarkModel takes the resulting
 * list and treats its front as the top record.
 */
#include "core/diagnosis/GlobalBenchmark.h"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "base/Ascii.h"
#include "base/Whitespace.h"
#include "core/model/VendorTable.h"
#include "core/util/LooseJson.h"

namespace meterly::DegradationDiagnostics {
namespace {

// One flat JSON object with a non-empty "displayName" and, later, a known "provider".
constexpr std::string_view kRecordPattern =
    R"re(\{[^{}]*"displayName"\s*:\s*"[^"]+"[^{}]*"provider"\s*:\s*"(openai|anthropic|google)"[^{}]*\})re";

// Only a backslash directly before a quote is dropped; other escapes reach the JSON parser as they
// are.
std::string unescapedQuotes(std::string_view html) {
  std::string text;
  text.reserve(html.size());
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '\\' && i + 1 < html.size() && html[i + 1] == '"') {
      text += '"';
      ++i;
    } else {
      text += html[i];
    }
  }
  return text;
}

// A field that is missing or blank after trimming gives no value, so the caller skips that record.
std::optional<std::string> trimmedField(const Json& object, std::string_view key) {
  auto text = shownStr(object, key);
  if (!text) return std::nullopt;
  std::string trimmed = trimWhitespace(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

std::string_view benchmarkProvider(Vendor vendor) { return vendorInfo(vendor).benchmarkProvider; }

std::vector<GlobalBenchmarkModel> parseBenchmarkPage(std::string_view html, Vendor vendor) {
  // Compiled once; if it fails to compile, every page gives an empty list.
  static const RE2 pattern(re2::StringPiece(kRecordPattern.data(), kRecordPattern.size()),
                           RE2::Quiet);
  if (!pattern.ok()) return {};
  const std::string text = unescapedQuotes(html);
  const std::string_view provider = benchmarkProvider(vendor);

  std::map<std::string, GlobalBenchmarkModel> retained;
  std::vector<std::string> order;  // first sight of each model, for a stable sort
  re2::StringPiece match;
  for (std::size_t position = 0; position < text.size();) {
    if (!pattern.Match(text, position, text.size(), RE2::UNANCHORED, &match, 1)) break;
    // Advancing by at least one byte keeps an empty match from repeating forever.
    position = static_cast<std::size_t>(match.data() - text.data()) +
               std::max<std::size_t>(match.size(), 1);

    const auto object = parseJson(std::string_view(match.data(), match.size()));
    if (!object || !object->is_object()) continue;
    // Keeps only the requested vendor's records, compared without regard to case.
    if (asciiLowercased(str(*object, "provider").value_or("")) != provider) continue;
    const auto model = trimmedField(*object, "model");
    const auto displayName = trimmedField(*object, "displayName");
    const auto score = num(*object, "score");
    if (!model || !displayName || !score || *score <= 0 || *score > 100) continue;

    const auto existing = retained.find(*model);
    if (existing != retained.end()) {
      const auto metric = num(*object, "metric");
      // A repeat of a known model is ignored when its "metric" differs from its score by more than
      // 15 (score 80, metric 60) or when it does not score higher; otherwise it replaces the kept
      // record, display name included.
      if (metric && std::fabs(*metric - *score) > 15) continue;
      if (existing->second.score >= *score) continue;
    } else {
      order.push_back(*model);
    }
    retained[*model] = GlobalBenchmarkModel{*model, *displayName, std::string(provider), *score};
  }

  std::vector<GlobalBenchmarkModel> models;
  // Listing by first sight means equal scores keep page order through the stable sort.
  for (const std::string& model : order) models.push_back(retained.at(model));
  std::stable_sort(models.begin(), models.end(),
                   [](const auto& a, const auto& b) { return a.score > b.score; });
  return models;
}

std::optional<BenchmarkMatch> matchBenchmarkModel(const std::vector<GlobalBenchmarkModel>& models,
                                                  const std::optional<std::string>& candidate) {
  if (models.empty()) return std::nullopt;
  const BenchmarkMatch top{models.front(), false};
  if (!candidate) return top;
  std::string wanted = asciiLowercased(*candidate);
  if (wanted.empty()) return top;
  // Example: "Model_A-2" becomes "model-a-2"; records "model-a" and "model" are both contained in
  // it, and the longer "model-a" is kept as a match that is not exact.
  std::replace(wanted.begin(), wanted.end(), '_', '-');

  const GlobalBenchmarkModel* contained = nullptr;
  std::size_t containedLength = 0;
  for (const GlobalBenchmarkModel& model : models) {
    const std::string name = asciiLowercased(model.model);
    if (name == wanted) return BenchmarkMatch{model, true};
    // The strict > lets the earlier, higher-scoring record win among contained names of equal
    // length.
    if (name.size() > containedLength && wanted.find(name) != std::string::npos) {
      contained = &model;
      containedLength = name.size();
    }
  }
  // The closest record, but another model's: never reported as the current model's score.
  if (contained != nullptr) return BenchmarkMatch{*contained, false};
  return top;
}

}  // namespace meterly::DegradationDiagnostics
