/*
 * Builds what every diagnosis request shares: one session with fixed timeouts, GET requests
 * carrying the diagnosis User-Agent and an optional Accept header, and URLs and hosts taken from
 * configured endpoint origins with a built-in fallback.
 */
#include "providers/diagnosis/DiagnosisHttp.h"

#include "core/util/Url.h"
#include "platform/Endpoints.h"
#include "providers/radar/RadarProvider.h"

namespace meterly::DegradationDiagnostics {

const HttpSession& probeSession() {
  // A function-local static is initialised only once, even when several gathering threads call
  // this at the same moment, so they all share one session.
  static const HttpSession session = [] {
    HttpSession s;
    s.requestTimeout = 6;
    s.resourceTimeout = 10;
    return s;
  }();
  return session;
}

std::string diagnosisUserAgent() {
  return "Meterly/1.0 (+" + RadarProvider::appSiteURL() + ")";
}

HttpRequest diagnosisRequest(std::string url, std::string_view accept,
                             std::optional<std::size_t> maxBodyBytes) {
  HttpRequest request;
  request.url = std::move(url);
  request.maxBodyBytes = maxBodyBytes;
  if (!accept.empty()) request.headers.emplace_back("Accept", std::string(accept));
  request.headers.emplace_back("User-Agent", diagnosisUserAgent());
  return request;
}

std::optional<std::string> endpointURL(Endpoints::Name name, std::string_view path) {
  const std::string origin = Endpoints::origin(name);
  if (origin.empty()) return std::nullopt;
  // No separator is added, so the path must bring its own leading slash, as "/incidents.json"
  // does.
  return origin + std::string(path);
}

std::string endpointHost(Endpoints::Name name) {
  if (auto url = Url::parse(Endpoints::origin(name)); url && !url->host.empty()) return url->host;
  if (auto url = Url::parse(name.defaultOrigin()); url && !url->host.empty()) {
    return url->host;
  }
  return std::string(name.text());
}

}  // namespace meterly::DegradationDiagnostics
