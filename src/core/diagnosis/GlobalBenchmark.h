#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ProviderKind.h"

namespace meterly {

// One model record of the outside benchmark page.
struct GlobalBenchmarkModel {
  std::string model;        // trimmed, never empty
  std::string displayName;  // trimmed, never empty
  std::string provider;     // "openai", "anthropic" or "google"
  double score = 0;         // above 0, at most 100

  bool operator==(const GlobalBenchmarkModel&) const = default;
};

// The benchmark comparison of one diagnosis.
struct GlobalBenchmarkSnapshot {
  Vendor vendor = Vendor::gpt;
  GlobalBenchmarkModel matchedModel;  // the configured model's record, else the top one
  GlobalBenchmarkModel topModel;
  std::optional<double> previousScore;
  std::string sourceName;
  std::optional<std::string> sourceURL;
  bool isExactModelMatch = false;  // matchedModel is the candidate model's own record

  bool operator==(const GlobalBenchmarkSnapshot&) const = default;
};

namespace DegradationDiagnostics {

// "openai", "anthropic", "google".
std::string_view benchmarkProvider(Vendor vendor);

// The vendor's records of the benchmark page, best first, at most one per model. Pure; an
// unusable page gives an empty list.
std::vector<GlobalBenchmarkModel> parseBenchmarkPage(std::string_view html, Vendor vendor);

struct BenchmarkMatch {
  GlobalBenchmarkModel model;
  bool isExact = false;
};

// The record of the candidate model (lower-cased, "_" as "-"): a record of exactly that name,
// wherever it stands in the list, is an exact match. Otherwise the record with the longest name
// contained in the candidate (a dated or suffixed id of that family), else the top record; both
// are another model's record and not exact. A record whose name merely contains the candidate
// never matches. Absent for an empty list.
std::optional<BenchmarkMatch> matchBenchmarkModel(const std::vector<GlobalBenchmarkModel>& models,
                                                  const std::optional<std::string>& candidate);

}  // namespace DegradationDiagnostics
}  // namespace meterly
