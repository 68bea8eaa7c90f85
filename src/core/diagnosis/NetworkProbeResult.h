#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ShownText.h"
#include "core/diagnosis/IPIntelligence.h"

namespace meterly {

// What a Cloudflare edge's trace page says about this connection.
struct CloudflareTrace {
  std::string ip;                   // never empty
  std::optional<ShownText> loc;     // country code, upper-cased
  std::optional<ShownText> colo;    // edge location, upper-cased
  std::optional<std::string> warp;  // WARP state, lower-cased
  std::optional<std::string> tls;
  std::optional<std::string> httpVersion;
  std::int64_t latencyMs = 0;

  bool operator==(const CloudflareTrace&) const = default;
};

// The egress facts of one diagnosis.
struct NetworkProbeResult {
  std::string targetHost;  // the candidate that gave the trace, else the first candidate
  std::optional<CloudflareTrace> trace;
  std::optional<IPIntelligence> intel;
  std::optional<std::string> intelError;  // why the IP services said nothing, when one was asked
  std::optional<std::int64_t> extraLatencyMs;  // Antigravity: the Google connectivity request
  std::optional<std::string> extraLatencyError;  // why that request gave no time, when it was made
  std::optional<std::string> errorMessage;     // absent whenever there is a trace
  // Whether any trace page was asked for. Not when none of the vendor's trace endpoints has an
  // origin: then nothing is known about the egress, which is no failure to connect.
  bool traceAsked = true;

  bool operator==(const NetworkProbeResult&) const = default;
};

namespace DegradationDiagnostics {

// The most bytes of a trace page that are read; a real one has about 300.
inline constexpr std::size_t maxTraceBytes = 64 * 1024;

// A trace page ("key=value" lines). Absent when the "ip" value is not an IPv4 (dotted quad) or
// IPv6 address literal. A value longer than maxObservationTextBytes counts as absent.
std::optional<CloudflareTrace> parseCloudflareTrace(std::string_view body, std::int64_t elapsedMs);

}  // namespace DegradationDiagnostics
}  // namespace meterly
