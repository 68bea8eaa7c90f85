#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/diagnosis/NetworkProbeResult.h"
#include "core/model/ProviderKind.h"
#include "core/util/Http.h"
#include "providers/diagnosis/DiagnosisHttp.h"

namespace meterly::DegradationDiagnostics {

// One edge whose trace page tells the egress facts.
struct TraceCandidate {
  std::string label;               // the host shown in the report
  std::optional<std::string> url;  // .../cdn-cgi/trace; absent when its origin is not set
};

// The vendor's trace endpoints, in the order of its row in the vendor table.
std::vector<TraceCandidate> traceCandidates(Vendor vendor);
// The vendor's latency check (Antigravity: Google's connectivity check, .../generate_204).
std::optional<std::string> latencyURL(Vendor vendor);

// Egress IP, region, edge and latency from the first candidate that answers with a trace, with
// what the IP services say about that IP. Never throws.
NetworkProbeResult probeNetwork(Vendor vendor, const HttpSession& session = probeSession());

// The two IP-risk services at once, merged; only when both give nothing, the two geolocation
// services one after the other. Only an IP address literal is ever sent. Never throws. Without
// an answer, `whyNot` (when given) receives why the last service asked said nothing, its host
// first and the address masked; it stays as it is when no service was asked.
std::optional<IPIntelligence> fetchIPIntelligence(const std::string& ip,
                                                  const HttpSession& session = probeSession(),
                                                  std::string* whyNot = nullptr);

}  // namespace meterly::DegradationDiagnostics
