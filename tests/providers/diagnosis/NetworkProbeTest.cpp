// The network probe and the IP lookups against a loopback server: good answers, error statuses,
// garbage, slow and refused connections, and origins that are not set.
#include <gtest/gtest.h>

#include <chrono>

#include "core/diagnosis/DiagnosisChecks.h"
#include "providers/diagnosis/NetworkProbe.h"
#include "support/EndpointsOverride.h"
#include "support/LoopbackServer.h"

namespace meterly {
namespace {

using namespace DegradationDiagnostics;
using test::CannedResponse;
using namespace std::chrono_literals;

constexpr const char* kTrace =
    "fl=1\nh=chatgpt.com\nip=203.0.113.7\nts=1.0\nvisit_scheme=https\nuag=x\ncolo=nrt\n"
    "http=http/2\nloc=jp\ntls=TLSv1.3\nsni=plaintext\nwarp=off\ngateway=off\n";
constexpr const char* kPrimaryRisk =
    R"({"verdict": "clean", "score": 0.12, "ip_info": {"country_code": "JP", "org": "KDDI",
        "asn": "AS2516", "type": "isp"}})";
constexpr const char* kSecondaryRisk =
    R"({"ip": "203.0.113.7", "isp": {"asn": "AS2516", "org": "KDDI", "isp": "KDDI"},
        "risk": {"risk_score": 20, "is_vpn": false}})";

// Short limits so that a hanging answer ends quickly.
HttpSession quickSession() {
  HttpSession session;
  session.requestTimeout = 1;
  session.resourceTimeout = 2;
  return session;
}

class NetworkProbe : public ::testing::Test {
 protected:
  test::LoopbackServer server;
  test::EndpointsOverride endpoints{{"chatgptWeb", server.url("/gpt")},
                                    {"claudeWeb", server.url("/claude")},
                                    {"cloudflareResolver", server.localhostUrl("/resolver")},
                                    {"cloudflareWeb", server.url("/cf")},
                                    {"googleConnectivity", server.url("/google")},
                                    {"ipRiskPrimary", server.url("/risk1")},
                                    {"ipRiskSecondary", server.url("/risk2")},
                                    {"ipGeoPrimary", server.url("/geo1")},
                                    {"ipGeoFallback", server.url("/geo2")},
                                    {"appSite", "https://meterly.example"}};
};

TEST_F(NetworkProbe, TraceAndMergedIntelligence) {
  server.get("/gpt/cdn-cgi/trace", CannedResponse::text(kTrace));
  server.get("/risk1/v1/check/203.0.113.7", CannedResponse::json(kPrimaryRisk));
  server.get("/risk2/203.0.113.7", CannedResponse::json(kSecondaryRisk));

  const NetworkProbeResult result = probeNetwork(Vendor::gpt);
  EXPECT_EQ(result.targetHost, "127.0.0.1");
  ASSERT_TRUE(result.trace);
  EXPECT_EQ(result.trace->ip, "203.0.113.7");
  EXPECT_EQ(result.trace->loc, "JP");
  EXPECT_EQ(result.trace->colo, "NRT");
  EXPECT_GE(result.trace->latencyMs, 0);
  EXPECT_FALSE(result.errorMessage);
  EXPECT_FALSE(result.extraLatencyMs);
  ASSERT_TRUE(result.intel);
  EXPECT_EQ(result.intel->riskScore, 20);
  EXPECT_EQ(result.intel->verdict, "clean");
  EXPECT_EQ(result.intel->asn, 2516);
  EXPECT_EQ(result.intel->purity, IPPurity::residential());
  EXPECT_EQ(result.intel->sources, (std::vector<std::string>{"iplogs", "ipquery"}));

  const auto trace = server.requests("/gpt/cdn-cgi/trace");
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].method, "GET");
  EXPECT_EQ(trace[0].header("Accept"), "text/plain");
  EXPECT_EQ(trace[0].header("User-Agent"), "Meterly/1.0 (+https://meterly.example)");
  const auto secondary = server.requests("/risk2/203.0.113.7");
  ASSERT_EQ(secondary.size(), 1u);
  EXPECT_EQ(secondary[0].query, "format=json");
  EXPECT_EQ(secondary[0].header("Accept"), "application/json");
  EXPECT_TRUE(server.requests("/geo1/203.0.113.7").empty());
  EXPECT_TRUE(server.requests("/geo2/203.0.113.7/json").empty());
}

TEST_F(NetworkProbe, FailedTraceGivesTheLastErrorAndNoLookups) {
  struct Case {
    CannedResponse answer;
    std::string error;
  };
  const std::vector<Case> cases{
      {CannedResponse::text("blocked", 403), "HTTP 403"},
      {CannedResponse::text("<html>no trace here</html>"), "HTTP 200"},
      {CannedResponse::redirect(server.url("/moved")), "HTTP 404"},
  };
  for (const Case& c : cases) {
    server.get("/claude/cdn-cgi/trace", c.answer);
    const auto result = probeNetwork(Vendor::claude);
    EXPECT_FALSE(result.trace);
    EXPECT_TRUE(result.traceAsked);
    EXPECT_EQ(result.errorMessage, c.error);
    EXPECT_EQ(result.targetHost, "127.0.0.1");
  }
  EXPECT_EQ(server.requests().size(), 4u);  // nothing but the traces and the redirect

  endpoints.set("claudeWeb", "http://127.0.0.1:9");
  EXPECT_EQ(probeNetwork(Vendor::claude).errorMessage, "未能连接到服务器。");

  // Without an origin nothing is asked, and nothing failed.
  endpoints.set("claudeWeb", "");
  const auto unset = probeNetwork(Vendor::claude);
  EXPECT_FALSE(unset.traceAsked);
  EXPECT_FALSE(unset.errorMessage);
  EXPECT_EQ(unset.targetHost, "claude.ai");
  EXPECT_EQ(server.requests().size(), 4u);
}

// A trace whose "ip" is no address literal is no trace: nothing of it is shown or looked up. The
// page is read up to 64 KiB only.
TEST_F(NetworkProbe, TraceWithoutAnAddressIsNoTrace) {
  struct Case {
    std::string body;
    std::string error;
  };
  const std::vector<Case> cases{
      {"ip=../../admin\nloc=JP\n", "HTTP 200"},
      {"ip=0x7f.1\nloc=JP\n", "HTTP 200"},
      {"ip=203.0.113.7/../../v1\n", "HTTP 200"},
      {"ip=" + std::string(100'000, '7') + "\nloc=JP\n", "响应数据过大。"},
      {"ip=203.0.113.7\nuag=" + std::string(maxTraceBytes, 'x') + "\n", "响应数据过大。"},
  };
  for (const Case& c : cases) {
    server.get("/gpt/cdn-cgi/trace", CannedResponse::text(c.body));
    const auto result = probeNetwork(Vendor::gpt);
    EXPECT_FALSE(result.trace) << c.body.substr(0, 40);
    EXPECT_FALSE(result.intel);
    EXPECT_EQ(result.errorMessage, c.error) << c.body.substr(0, 40);
  }
  EXPECT_EQ(server.requests().size(), cases.size());  // the traces only, no IP lookups
}

TEST_F(NetworkProbe, SlowTraceEndsAtTheSessionLimit) {
  // The answer would come after 20 s: the session's limit ends the one request first.
  server.get("/gpt/cdn-cgi/trace", CannedResponse::text(kTrace).after(20s));
  const auto result = probeNetwork(Vendor::gpt, quickSession());
  EXPECT_FALSE(result.trace);
  EXPECT_EQ(result.errorMessage, "请求超时。");
  EXPECT_EQ(server.requests().size(), 1u);  // no second try, no IP lookups

  EXPECT_EQ(probeSession().requestTimeout, 6);
  EXPECT_EQ(probeSession().resourceTimeout, 10);
}

TEST_F(NetworkProbe, AntigravityTriesBothEdgesAndMeasuresGoogle) {
  server.get("/resolver/cdn-cgi/trace", CannedResponse::text(kTrace).after(20s));
  server.get("/cf/cdn-cgi/trace", CannedResponse::text(kTrace));
  server.get("/google/generate_204", CannedResponse::text("", 204));
  auto result = probeNetwork(Vendor::antigravity, quickSession());
  EXPECT_EQ(result.targetHost, "127.0.0.1");
  EXPECT_TRUE(result.trace);
  EXPECT_FALSE(result.errorMessage);
  EXPECT_TRUE(result.extraLatencyMs);
  EXPECT_EQ(server.requests("/google/generate_204")[0].header("User-Agent"),
            "Meterly/1.0 (+https://meterly.example)");

  // Both fail, the first by its time limit: the second failure's text is kept.
  server.get("/cf/cdn-cgi/trace", CannedResponse::text("", 403));
  result = probeNetwork(Vendor::antigravity, quickSession());
  EXPECT_FALSE(result.trace);
  EXPECT_EQ(result.targetHost, "localhost");  // the first candidate's label
  EXPECT_EQ(result.errorMessage, "HTTP 403");

  endpoints.set("cloudflareResolver", "http://localhost:9");
  for (const auto& [status, measured] :
       std::vector<std::pair<int, bool>>{{399, true}, {400, false}, {200, true}}) {
    server.get("/google/generate_204", CannedResponse::text("", status));
    result = probeNetwork(Vendor::antigravity, quickSession());
    EXPECT_EQ(result.extraLatencyMs.has_value(), measured) << status;
    // A request that gave no time says why; one not made says nothing.
    EXPECT_EQ(result.extraLatencyError,
              measured ? std::nullopt : std::optional<std::string>("HTTP " + std::to_string(status)));
  }
  endpoints.set("googleConnectivity", "http://localhost:9");
  result = probeNetwork(Vendor::antigravity, quickSession());
  EXPECT_FALSE(result.extraLatencyMs);
  EXPECT_TRUE(result.extraLatencyError && !result.extraLatencyError->empty());
  endpoints.set("googleConnectivity", "");
  result = probeNetwork(Vendor::antigravity, quickSession());
  EXPECT_FALSE(result.extraLatencyMs);
  EXPECT_FALSE(result.extraLatencyError);
}

TEST_F(NetworkProbe, LookupFallsBackOnlyWhenBothRiskServicesFail) {
  const std::string ip = "198.51.100.4";
  server.get("/risk1/v1/check/" + ip, CannedResponse::json("{}", 500));
  server.get("/risk2/" + ip, CannedResponse::text("garbage"));
  server.get("/geo1/" + ip, CannedResponse::json(R"({"success": false})"));
  server.get("/geo2/" + ip + "/json",
             CannedResponse::json(
                 R"({"ip": "198.51.100.4", "org": "AS13335 Cloudflare, Inc.", "country": "us"})"));
  auto intel = fetchIPIntelligence(ip);
  ASSERT_TRUE(intel);
  EXPECT_EQ(intel->purity, IPPurity::datacenter("Cloudflare"));
  EXPECT_EQ(intel->countryCode, "US");
  EXPECT_TRUE(intel->sources.empty());

  server.get("/geo1/" + ip,
             CannedResponse::json(R"({"country_code": "de", "connection": {"isp": "Telekom"}})"));
  intel = fetchIPIntelligence(ip);
  ASSERT_TRUE(intel);
  EXPECT_EQ(intel->isp, "Telekom");
  EXPECT_EQ(server.requests("/geo2/" + ip + "/json").size(), 1u);

  server.get("/risk2/" + ip, CannedResponse::json(R"({"risk": {"risk_score": 5}})"));
  intel = fetchIPIntelligence(ip);
  EXPECT_EQ(intel->sources, std::vector<std::string>{"ipquery"});
  EXPECT_EQ(server.requests("/geo1/" + ip).size(), 2u);

  const auto ipv6 = "2001:db8::7";
  server.get(std::string("/risk2/") + ipv6, CannedResponse::json(R"({"risk": {"risk_score": 5}})"));
  EXPECT_TRUE(fetchIPIntelligence(ipv6));
  EXPECT_EQ(server.requests(std::string("/risk2/") + ipv6).size(), 1u);

  server.clearRequests();
  EXPECT_FALSE(fetchIPIntelligence("1.2.3.4/../../admin"));
  EXPECT_EQ(server.requestCount(), 0u);

  for (const char* name : {"ipRiskPrimary", "ipRiskSecondary", "ipGeoPrimary", "ipGeoFallback"}) {
    endpoints.set(name, "");
  }
  EXPECT_FALSE(fetchIPIntelligence(ip));
  EXPECT_EQ(server.requestCount(), 0u);
}

// When no IP service answers, why the last one asked said nothing is kept with its host, and the
// address only masked; the probe hands it to the purity item. Unset services give no reason.
TEST_F(NetworkProbe, FailedLookupKeepsItsReason) {
  const std::string ip = "203.0.113.7";
  server.get("/gpt/cdn-cgi/trace", CannedResponse::text(kTrace));
  server.get("/risk1/v1/check/" + ip, CannedResponse::json("{}", 500));
  server.get("/risk2/" + ip, CannedResponse::text("garbage"));
  server.get("/geo1/" + ip, CannedResponse::json(R"({"success": false})"));
  server.get("/geo2/" + ip + "/json",
             CannedResponse::json(R"({"error": {"message": "no record of 203.0.113.7"}})", 404));

  std::string whyNot;
  EXPECT_FALSE(fetchIPIntelligence(ip, quickSession(), &whyNot));
  EXPECT_EQ(whyNot, "127.0.0.1：HTTP 404：no record of 203.0.*.*");

  const NetworkProbeResult result = probeNetwork(Vendor::gpt, quickSession());
  ASSERT_TRUE(result.trace);
  EXPECT_FALSE(result.intel);
  EXPECT_EQ(result.intelError, whyNot);
  const auto items = evaluateNetworkChecks(Vendor::gpt, result, IPDriftStatus::stable(false));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].id, "net.purity");
  EXPECT_NE(items[1].summary.view().find("（" + whyNot + "）"), std::string::npos) << items[1].summary;
  EXPECT_EQ(items[1].summary.view().find(ip), std::string::npos) << items[1].summary;

  // An answer without anything usable is a reason too.
  endpoints.set("ipGeoFallback", "");
  whyNot.clear();
  EXPECT_FALSE(fetchIPIntelligence(ip, quickSession(), &whyNot));
  EXPECT_EQ(whyNot, "127.0.0.1：答复中没有可用的信息");

  for (const char* name : {"ipRiskPrimary", "ipRiskSecondary", "ipGeoPrimary"}) {
    endpoints.set(name, "");
  }
  whyNot = "kept";
  EXPECT_FALSE(fetchIPIntelligence(ip, quickSession(), &whyNot));
  EXPECT_EQ(whyNot, "kept");
  EXPECT_FALSE(probeNetwork(Vendor::gpt, quickSession()).intelError);
}

}  // namespace
}  // namespace meterly
