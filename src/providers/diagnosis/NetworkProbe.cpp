#include "providers/diagnosis/NetworkProbe.h"

#include <exception>
#include <functional>
#include <future>

#include "core/diagnosis/DiagnosisChecks.h"
#include "core/model/VendorTable.h"

namespace meterly::DegradationDiagnostics {
namespace {

// The IP services answer with a few KiB of JSON, the connectivity check with nothing; a larger
// answer is a failed request.
constexpr std::size_t kMaxSmallAnswerBytes = 1024 * 1024;

TraceCandidate candidate(Endpoints::Name name) {
  return {endpointHost(name), endpointURL(name, "/cdn-cgi/trace")};
}

// Why a service said nothing: its host and the failure's text, with the address masked.
std::string failureText(Endpoints::Name name, std::string text, const std::string& ip) {
  const std::string masked = maskIP(ip);
  for (std::size_t at = text.find(ip); !ip.empty() && at != std::string::npos;
       at = text.find(ip, at + masked.size())) {
    text.replace(at, ip.size(), masked);
  }
  return endpointHost(name) + "：" + text;
}

// One IP service's answer through its reader; any failure is no answer, and `whyNot` (when
// given) receives why. A service without an origin is not asked and gives no reason.
std::optional<IPIntelligence> askIPService(
    Endpoints::Name name, const std::string& path, const std::string& ip,
    const HttpSession& session,
    const std::function<std::optional<IPIntelligence>(const Json&, const std::string&)>& parse,
    std::string* whyNot) {
  const auto url = endpointURL(name, path);
  if (!url) return std::nullopt;
  std::string reason;
  try {
    auto answer = parse(
        HTTP::json(diagnosisRequest(*url, "application/json", kMaxSmallAnswerBytes), session), ip);
    if (answer) return answer;
    reason = "答复中没有可用的信息";
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = "发生未知网络错误。";
  }
  if (whyNot != nullptr) *whyNot = failureText(name, std::move(reason), ip);
  return std::nullopt;
}

// The connectivity request's time, or why there is none (nothing when no request was made).
struct Latency {
  std::optional<std::int64_t> ms;
  std::optional<std::string> whyNot;
};

Latency measureLatency(const std::optional<std::string>& url, const HttpSession& session) {
  if (!url) return {};
  try {
    const HTTP::TextResult answer =
        HTTP::text(diagnosisRequest(*url, "", kMaxSmallAnswerBytes), session);
    if (answer.status >= 200 && answer.status <= 399) return {answer.elapsedMs, std::nullopt};
    return {std::nullopt, "HTTP " + std::to_string(answer.status)};
  } catch (const std::exception& error) {
    return {std::nullopt, error.what()};
  } catch (...) {
    return {std::nullopt, "发生未知网络错误。"};
  }
}

}  // namespace

std::vector<TraceCandidate> traceCandidates(Vendor vendor) {
  std::vector<TraceCandidate> candidates;
  for (const Endpoints::Name name : vendorInfo(vendor).traceEndpoints) {
    candidates.push_back(candidate(name));
  }
  return candidates;
}

std::optional<std::string> latencyURL(Vendor vendor) {
  const EndpointPath& check = vendorInfo(vendor).latencyCheck;
  if (!check.endpoint) return std::nullopt;
  return endpointURL(*check.endpoint, check.path);
}

NetworkProbeResult probeNetwork(Vendor vendor, const HttpSession& session) {
  const std::vector<TraceCandidate> candidates = traceCandidates(vendor);
  auto latency =
      std::async(std::launch::async, measureLatency, latencyURL(vendor), std::cref(session));

  NetworkProbeResult result;
  result.targetHost = candidates.empty() ? std::string() : candidates.front().label;
  result.traceAsked = false;
  std::optional<std::string> lastError;
  for (const TraceCandidate& candidate : candidates) {
    if (!candidate.url) continue;
    result.traceAsked = true;
    try {
      const HTTP::TextResult answer =
          HTTP::text(diagnosisRequest(*candidate.url, "text/plain", maxTraceBytes), session);
      if (answer.status >= 200 && answer.status <= 299) {
        if (auto trace = parseCloudflareTrace(answer.body, answer.elapsedMs)) {
          result.trace = std::move(trace);
          result.targetHost = candidate.label;
          break;
        }
      }
      lastError = "HTTP " + std::to_string(answer.status);
    } catch (const std::exception& error) {
      lastError = error.what();
    } catch (...) {
      lastError = "发生未知网络错误。";
    }
  }
  Latency measured = latency.get();
  result.extraLatencyMs = measured.ms;
  result.extraLatencyError = std::move(measured.whyNot);
  if (result.trace) {
    if (!result.trace->ip.empty()) {
      std::string whyNot;
      result.intel = fetchIPIntelligence(result.trace->ip, session, &whyNot);
      if (!result.intel && !whyNot.empty()) result.intelError = std::move(whyNot);
    }
  } else if (result.traceAsked) {
    result.errorMessage = lastError.value_or("无法连接目标节点");
  }
  return result;
}

std::optional<IPIntelligence> fetchIPIntelligence(const std::string& ip,
                                                  const HttpSession& session,
                                                  std::string* whyNot) {
  // The address came from an outside answer: anything but an address literal could change the
  // path it is put into, so it is never sent.
  if (!isIPAddress(ip)) return std::nullopt;
  // Each service's reason in its own place; the last one asked that failed is given.
  std::string reasons[4];
  auto primary = std::async(std::launch::async, [&] {
    return askIPService("ipRiskPrimary", "/v1/check/" + ip, ip, session, parsePrimaryIPRisk,
                        &reasons[0]);
  });
  auto secondary = std::async(std::launch::async, [&] {
    return askIPService("ipRiskSecondary", "/" + ip + "?format=json", ip, session,
                        parseSecondaryIPRisk, &reasons[1]);
  });
  const auto first = primary.get();
  const auto second = secondary.get();
  if (auto merged = mergeIPIntelligence(first, second)) return merged;
  auto answer = askIPService("ipGeoPrimary", "/" + ip, ip, session, parseFirstIPFallback,
                             &reasons[2]);
  if (!answer) {
    answer = askIPService("ipGeoFallback", "/" + ip + "/json", ip, session,
                          parseSecondIPFallback, &reasons[3]);
  }
  if (!answer && whyNot != nullptr) {
    for (const std::string& reason : reasons) {
      if (!reason.empty()) *whyNot = reason;
    }
  }
  return answer;
}

}  // namespace meterly::DegradationDiagnostics
