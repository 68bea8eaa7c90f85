// The egress facts of a diagnosis: an edge's trace page, the four IP services' answers with their
// merge and the purity class, ASN texts, address literals and their mask, and the stored IP
// history (parts: text \0 second answer or operator name \0 provider name).
#include <algorithm>

#include "FuzzSupport.h"
#include "core/diagnosis/DiagnosisChecks.h"
#include "core/diagnosis/IPIntelligence.h"
#include "core/diagnosis/IPObservation.h"
#include "core/diagnosis/NetworkProbeResult.h"

using namespace meterly;
using namespace meterly::DegradationDiagnostics;

namespace {

void checkPurity(const IPPurity& purity) {
  FUZZ_CHECK(purity.isDatacenter() == !purity.label.empty());
}

void checkIntelligence(const std::optional<IPIntelligence>& intel) {
  if (!intel) return;
  if (intel->riskScore) FUZZ_CHECK(*intel->riskScore >= 0 && *intel->riskScore <= 100);
  checkPurity(intel->purity);
  FUZZ_CHECK(std::is_sorted(intel->sources.begin(), intel->sources.end()));
  FUZZ_CHECK(std::adjacent_find(intel->sources.begin(), intel->sources.end()) ==
             intel->sources.end());
}

// An address is shown with its network part only.
void checkMask(std::string_view address) {
  if (!isIPAddress(address)) return;
  const std::string masked = maskIP(address);
  const bool dotted = address.find('.') != std::string_view::npos;
  FUZZ_CHECK(masked.ends_with(dotted ? ".*.*" : ":*"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto parts = fuzz::parts(input, 3);
  const std::string_view text = parts[0];

  for (const std::int64_t elapsed : {-5, 0, 180}) {
    if (const auto trace = parseCloudflareTrace(text, elapsed)) {
      FUZZ_CHECK(isIPAddress(trace->ip));
      for (const auto& code : {trace->warp, trace->tls, trace->httpVersion}) {
        FUZZ_CHECK(!code || code->size() <= maxObservationTextBytes);
      }
      for (const auto& code : {trace->loc, trace->colo}) {
        FUZZ_CHECK(!code || code->size() <= maxObservationTextBytes);
        FUZZ_CHECK(fuzz::isShownIfPresent(code));
      }
      FUZZ_CHECK(trace->ip.find_first_of("\r\n") == std::string::npos);
      FUZZ_CHECK(trace->latencyMs == std::max<std::int64_t>(0, elapsed));
      checkMask(trace->ip);
    }
  }

  // Only an address literal passes, with nothing before, after or inside it (a NUL among them):
  // it goes into the IP services' URLs.
  for (const std::string_view candidate : {text, input}) {
    if (!isIPAddress(candidate)) continue;
    FUZZ_CHECK(candidate.size() <= 64);
    FUZZ_CHECK(candidate.find_first_not_of("0123456789abcdefABCDEF.:") == std::string_view::npos);
  }
  checkMask(text);
  maskIP(text);
  if (const auto asn = parseASNNumber("AS" + std::string(text))) FUZZ_CHECK(*asn >= 0);
  parseASNNumber(std::string(text));

  const std::string fallbackIP = "203.0.113.7";
  if (const auto first = fuzz::json(text)) {
    const auto second = parts.size() > 1 ? fuzz::json(parts[1]) : std::nullopt;
    const Json& other = second ? *second : *first;
    const auto primary = parsePrimaryIPRisk(*first, fallbackIP);
    const auto secondary = parseSecondaryIPRisk(other, fallbackIP);
    for (const auto& risk : {primary, secondary}) {
      checkIntelligence(risk);
      // A service that flags the address as hosted makes it a data-centre address.
      if (risk && risk->isDatacenter) FUZZ_CHECK(risk->purity.isDatacenter());
    }
    const auto merged = mergeIPIntelligence(primary, secondary);
    checkIntelligence(merged);
    if (primary && secondary) {
      FUZZ_CHECK(merged->ip == primary->ip);
      if (primary->riskScore && secondary->riskScore) {
        FUZZ_CHECK(*merged->riskScore == std::max(*primary->riskScore, *secondary->riskScore));
      }
      if (primary->purity.isDatacenter() || secondary->purity.isDatacenter()) {
        FUZZ_CHECK(merged->purity.isDatacenter());
      }
    }
    checkIntelligence(parseFirstIPFallback(*first, fallbackIP));
    checkIntelligence(parseSecondIPFallback(*first, fallbackIP));
  }

  const std::optional<std::string> org =
      parts.size() > 1 ? std::optional<std::string>(parts[1]) : std::nullopt;
  const std::optional<std::string> isp =
      parts.size() > 2 ? std::optional<std::string>(parts[2]) : std::nullopt;
  checkPurity(classifyIPPurity(parseASNNumber(org), org, isp));
  checkPurity(classifyIPPurity(std::nullopt, std::string(text), std::nullopt));

  // What is stored reads back the same.
  const IPHistoryRecord history = IPObservationCoding::decodeAllText(text);
  for (const auto& [vendor, observations] : history) {
    for (const IPObservation& observation : observations) {
      FUZZ_CHECK(isIPAddress(observation.ip));
      FUZZ_CHECK(fuzz::isShownIfPresent(observation.loc) &&
                 fuzz::isShownIfPresent(observation.colo));
    }
  }
  FUZZ_CHECK(IPObservationCoding::decodeAllText(IPObservationCoding::encodeAllText(history)) ==
             history);
  return 0;
}
