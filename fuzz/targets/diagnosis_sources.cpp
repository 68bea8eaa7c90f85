// The diagnosis's outside pages: Google Cloud's incidents feed and the benchmark page with the
// match of the configured model against its records (parts: page \0 candidate model).
#include <algorithm>
#include <set>

#include "FuzzSupport.h"
#include "base/Ascii.h"
#include "base/Whitespace.h"
#include "core/diagnosis/GlobalBenchmark.h"
#include "core/diagnosis/GoogleCloudStatus.h"

using namespace meterly;
using namespace meterly::DegradationDiagnostics;

namespace {

// The feed is read against a fixed page URL that must come back as given; a result keeps at most
// four degraded components, and indicator "none" carries none of them and no incident title, while
// any other indicator is "major" or "minor".
void checkIncidents(std::string_view feed) {
  const std::string page = "https://status.example";
  const auto status = parseGoogleCloudAIIncidents(feed, page);
  if (!status) return;
  FUZZ_CHECK(fuzz::allShown(*status));
  FUZZ_CHECK(status->pageURL == page);
  FUZZ_CHECK(status->degradedComponents.size() <= 4);
  if (status->indicator == "none") {
    FUZZ_CHECK(status->degradedComponents.empty() && !status->incidentTitle);
  } else {
    FUZZ_CHECK(status->indicator == "major" || status->indicator == "minor");
  }
}

// The candidate as the match compares it: lower-cased, "_" as "-".
std::string comparable(std::string_view name) {
  std::string text = asciiLowercased(name);
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

// A match exists exactly when the list is non-empty and is always one of its records; it is exact
// only when some record's lower-cased name equals the comparable candidate, e.g. candidate "GPT_5"
// becomes "gpt-5" and matches a record "gpt-5" exactly.
void checkMatch(const std::vector<GlobalBenchmarkModel>& models,
                const std::optional<std::string>& candidate) {
  const auto match = matchBenchmarkModel(models, candidate);
  FUZZ_CHECK(match.has_value() == !models.empty());
  if (!match) return;
  FUZZ_CHECK(std::find(models.begin(), models.end(), match->model) != models.end());
  // No candidate gives an empty wanted text, which can never be exact.
  const std::string wanted = candidate ? comparable(*candidate) : std::string();
  const bool named = !wanted.empty() && std::any_of(models.begin(), models.end(), [&](const auto& m) {
    return asciiLowercased(m.model) == wanted;
  });
  FUZZ_CHECK(match->isExact == named);
  if (match->isExact) {
    FUZZ_CHECK(asciiLowercased(match->model.model) == wanted);
  } else if (!(match->model == models.front())) {
    // Another model's record is only taken when the candidate contains its name.
    FUZZ_CHECK(wanted.find(asciiLowercased(match->model.model)) != std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto parts = fuzz::parts(input, 2);
  checkIncidents(parts[0]);

  const std::optional<std::string> candidate =
      parts.size() > 1 ? std::optional<std::string>(parts[1]) : std::nullopt;
  for (const Vendor vendor : {Vendor::gpt, Vendor::claude, Vendor::antigravity}) {
    // The same page is read for each vendor; every record must carry that vendor's provider.
    const auto models = parseBenchmarkPage(parts[0], vendor);
    std::set<std::string> names;
    for (const GlobalBenchmarkModel& model : models) {
      FUZZ_CHECK(!model.model.empty() && trimWhitespace(model.model) == model.model);
      FUZZ_CHECK(!model.displayName.empty() &&
                 trimWhitespace(model.displayName) == model.displayName);
      FUZZ_CHECK(model.provider == benchmarkProvider(vendor));
      FUZZ_CHECK(model.score > 0 && model.score <= 100);
      FUZZ_CHECK(names.insert(model.model).second);  // at most one record per model
    }
    // Records come highest score first, so models.front() is the top scorer that checkMatch
    // accepts as the non-exact fallback.
    FUZZ_CHECK(std::is_sorted(models.begin(), models.end(),
                              [](const auto& a, const auto& b) { return a.score > b.score; }));
    checkMatch(models, candidate);
    // With no candidate the match is not exact, and since record names are never empty the
    // containment check fails for any record but models.front(), so that must be the one picked.
    checkMatch(models, std::nullopt);
  }
  return 0;
}
