#include "core/diagnosis/NetworkProbeResult.h"

#include <algorithm>
#include <map>

#include "base/Ascii.h"
#include "base/OutsideText.h"
#include "base/Whitespace.h"
#include "core/diagnosis/DiagnosisText.h"
#include "core/diagnosis/IPObservation.h"

namespace meterly::DegradationDiagnostics {

std::optional<CloudflareTrace> parseCloudflareTrace(std::string_view body, std::int64_t elapsedMs) {
  std::map<std::string, std::string, std::less<>> pairs;
  for (std::string_view line : DiagnosisText::splitLines(body)) {
    const std::string trimmed = trimWhitespace(line);
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) continue;
    std::string key = trimWhitespace(std::string_view(trimmed).substr(0, equals));
    std::string value =
        trimWhitespace(cleanOutsideText(std::string_view(trimmed).substr(equals + 1)));
    if (!key.empty() && !value.empty()) pairs[std::move(key)] = std::move(value);
  }
  // Cloudflare's values are a few characters ("TLSv1.3", "NRT"); a longer one is not a trace's
  // (loc and colo are kept in the settings with the IP history).
  const auto valueOf = [&](std::string_view key) -> std::optional<std::string> {
    const auto it = pairs.find(key);
    if (it == pairs.end() || it->second.size() > maxObservationTextBytes) return std::nullopt;
    return it->second;
  };
  // Only an address literal is an egress IP: it is shown, stored and put into lookup paths.
  const auto ip = valueOf("ip");
  if (!ip || !isIPAddress(*ip)) return std::nullopt;

  CloudflareTrace trace;
  trace.ip = *ip;
  if (auto loc = valueOf("loc")) trace.loc = ShownText::clean(asciiUppercased(*loc));
  if (auto colo = valueOf("colo")) trace.colo = ShownText::clean(asciiUppercased(*colo));
  if (auto warp = valueOf("warp")) trace.warp = asciiLowercased(*warp);
  trace.tls = valueOf("tls");
  trace.httpVersion = valueOf("http");
  trace.latencyMs = std::max<std::int64_t>(0, elapsedMs);
  return trace;
}

}  // namespace meterly::DegradationDiagnostics
