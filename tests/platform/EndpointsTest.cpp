#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/Endpoints.h"
#include "support/EndpointsOverride.h"

namespace meterly {
namespace {

using test::EndpointsOverride;

TEST(Endpoints, ShippedDefaultsAreThePublicOriginsOrEmpty) {
  struct Case {
    const char* name;
    const char* origin;
  };
  for (const Case c : {Case{"chatgptBackend", "https://chatgpt.com"},
                       Case{"anthropicApi", "https://api.anthropic.com"},
                       Case{"anthropicConsole", "https://console.anthropic.com"},
                       Case{"openaiStatus", "https://status.openai.com"},
                       Case{"anthropicStatus", "https://status.anthropic.com"},
                       Case{"googleCloudStatus", "https://status.cloud.google.com"},
                       Case{"forecastPrimary", ""}, Case{"forecastFallback", ""},
                       Case{"appSite", ""}, Case{"topUpShop", ""},
                       Case{"ga4", "https://www.google-analytics.com"},
                       Case{"chatgptWeb", "https://chatgpt.com"},
                       Case{"claudeWeb", "https://claude.ai"},
                       Case{"cloudflareResolver", "https://1.1.1.1"},
                       Case{"cloudflareWeb", "https://www.cloudflare.com"},
                       Case{"googleConnectivity", "https://www.gstatic.com"},
                       Case{"ipRiskPrimary", ""},
                       Case{"ipRiskSecondary", "https://api.ipquery.io"},
                       Case{"ipGeoPrimary", "https://ipwho.is"},
                       Case{"ipGeoFallback", "https://ipinfo.io"},
                       Case{"benchmarkSite", ""}}) {
    EXPECT_EQ(Endpoints::defaults().at(c.name), c.origin) << c.name;
  }
  EXPECT_EQ(Endpoints::defaults().size(), 21u);
}

TEST(Endpoints, WithoutOverridesTheDefaultsApply) {
  EndpointsOverride none;
  unsetenv("METERLY_ENDPOINTS");
  EXPECT_EQ(Endpoints::origin("chatgptBackend"), "https://chatgpt.com");
  EXPECT_EQ(Endpoints::origin("noSuchName"), "");
}

TEST(Endpoints, FileOverridesEntries) {
  EndpointsOverride endpoints;
  endpoints.writeRaw(R"({
    "chatgptBackend": "http://127.0.0.1:8123/",
    "appSite": "http://127.0.0.1:9000//",
    "ipService": "http://127.0.0.1:9001",
    "anthropicApi": 5,
    "openaiStatus": null,
    "anthropicStatus": {"origin": "http://x"},
    "ga4": ""
  })");

  EXPECT_EQ(Endpoints::origin("chatgptBackend"), "http://127.0.0.1:8123");
  EXPECT_EQ(Endpoints::origin("appSite"), "http://127.0.0.1:9000");
  EXPECT_EQ(Endpoints::origin("ipService"), "http://127.0.0.1:9001");  // unknown names allowed
  EXPECT_EQ(Endpoints::origin("anthropicApi"), "https://api.anthropic.com");
  EXPECT_EQ(Endpoints::origin("openaiStatus"), "https://status.openai.com");
  EXPECT_EQ(Endpoints::origin("anthropicStatus"), "https://status.anthropic.com");
  EXPECT_EQ(Endpoints::origin("ga4"), "");  // an empty override switches a source off
  EXPECT_EQ(Endpoints::origin("googleCloudStatus"), "https://status.cloud.google.com");
}

TEST(Endpoints, ChangesToTheFileTakeEffectAtOnce) {
  EndpointsOverride endpoints{{"anthropicApi", "http://127.0.0.1:1111"}};
  EXPECT_EQ(Endpoints::origin("anthropicApi"), "http://127.0.0.1:1111");
  endpoints.set("anthropicApi", "http://127.0.0.1:2222");
  EXPECT_EQ(Endpoints::origin("anthropicApi"), "http://127.0.0.1:2222");
}

TEST(Endpoints, BrokenOrMissingFileKeepsTheDefaults) {
  EndpointsOverride endpoints;
  for (const std::string contents :
       {"", "{", "[\"chatgptBackend\"]", "\"http://127.0.0.1\"", "{\"chatgptBackend\": \"\xFF\"}",
        "{\"chatgptBackend\": \"http://127.0.0.1:1\",}"}) {
    endpoints.writeRaw(contents);
    EXPECT_EQ(Endpoints::origin("chatgptBackend"), "https://chatgpt.com") << contents;
  }
  setenv("METERLY_ENDPOINTS", (endpoints.path() + ".missing").c_str(), 1);
  EXPECT_EQ(Endpoints::origin("chatgptBackend"), "https://chatgpt.com");

  // Not a regular file: a FIFO nobody writes to must not hang the lookup.
  const std::string fifo = endpoints.path() + ".fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  setenv("METERLY_ENDPOINTS", fifo.c_str(), 1);
  EXPECT_EQ(Endpoints::origin("chatgptBackend"), "https://chatgpt.com");
  ::unlink(fifo.c_str());

  // Larger than any overrides file.
  const std::string origin = R"({"chatgptBackend": "http://127.0.0.1:1"})";
  endpoints.writeRaw(origin + std::string(1024 * 1024, ' '));
  setenv("METERLY_ENDPOINTS", endpoints.path().c_str(), 1);
  EXPECT_EQ(Endpoints::origin("chatgptBackend"), "https://chatgpt.com");
}

TEST(Endpoints, OverrideRestoresTheEarlierVariable) {
  setenv("METERLY_ENDPOINTS", "/earlier/value.json", 1);
  {
    EndpointsOverride endpoints{{"appSite", "http://127.0.0.1:1"}};
    EXPECT_EQ(std::string(std::getenv("METERLY_ENDPOINTS")), endpoints.path());
  }
  EXPECT_STREQ(std::getenv("METERLY_ENDPOINTS"), "/earlier/value.json");
  unsetenv("METERLY_ENDPOINTS");
  { EndpointsOverride endpoints; }
  EXPECT_EQ(std::getenv("METERLY_ENDPOINTS"), nullptr);
}

}  // namespace
}  // namespace meterly
