#include <gtest/gtest.h>

#include <chrono>

#include "BuildInfo.h"
#include "core/model/ProviderError.h"
#include "core/update/UpdateChecker.h"
#include "core/util/Http.h"
#include "platform/OsInfo.h"
#include "support/EndpointsOverride.h"
#include "support/LoopbackServer.h"

namespace meterly {
namespace {

using test::CannedResponse;
using namespace std::chrono_literals;

class UpdateCheck : public ::testing::Test {
 protected:
  test::LoopbackServer server;
  test::EndpointsOverride endpoints{{"appSite", server.origin()}};
};

TEST_F(UpdateCheck, AsksTheFeedForThisPlatform) {
  server.get("/api/latest.json", CannedResponse::json(R"({
      "version": "1.0", "url": "https://dl.example/old",
      "linux": {"version": "v99.0.1", "build": 7, "release_notes": "更快",
                "url": "https://dl.example/m.tar.gz", "mandatory": true}})"));
  const auto update = UpdateChecker::check(1);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "99.0.1");
  EXPECT_EQ(update->build, 7);
  EXPECT_EQ(update->downloadURL, "https://dl.example/m.tar.gz");
  EXPECT_EQ(update->releaseNotes, "更快");
  EXPECT_TRUE(update->force);

  const auto requests = server.requests("/api/latest.json");
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  const std::vector<std::pair<std::string, std::string>> query{
      {"current", BuildInfo::version},
      {"build", std::to_string(BuildInfo::build)},
      {"arch", OsInfo::architecture()},
      {"platform", "linux"}};
  EXPECT_EQ(request.queryItems(), query);
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("User-Agent"), "Meterly/" + std::string(BuildInfo::version) +
                                              " (Linux " + OsInfo::osVersion() + "; " +
                                              OsInfo::architecture() + ")");
  EXPECT_EQ(UpdateChecker::feedURL(), server.url("/api/latest.json"));
  EXPECT_EQ(UpdateChecker::fallbackDownloadURL(), server.url("/"));
}

TEST_F(UpdateCheck, NothingNewerIsNoUpdate) {
  server.get("/api/latest.json", CannedResponse::json(R"({"version": "0.0.1"})"));
  EXPECT_FALSE(UpdateChecker::check(1));
  server.get("/api/latest.json", CannedResponse::json(R"({"note": "no version here"})"));
  EXPECT_FALSE(UpdateChecker::check(1));
}

TEST_F(UpdateCheck, FailuresAreThrownWithTheirText) {
  server.get("/api/latest.json", CannedResponse::json(R"({"error":"down"})", 503));
  EXPECT_THROW(UpdateChecker::check(1), HTTPStatusError);
  server.get("/api/latest.json", CannedResponse::text("<html>"));
  EXPECT_THROW(UpdateChecker::check(1), ProviderError);
  server.get("/api/latest.json", CannedResponse::json("[]"));
  EXPECT_THROW(UpdateChecker::check(1), ProviderError);
  server.get("/api/latest.json", CannedResponse::json("{}").after(10s));
  EXPECT_THROW(UpdateChecker::check(0.3), TransportError);
}

TEST_F(UpdateCheck, AnUnconfiguredSiteIsUnreachable) {
  endpoints.set("appSite", "");
  EXPECT_FALSE(UpdateChecker::siteConfigured());
  try {
    UpdateChecker::check(1);
    FAIL() << "expected a failure";
  } catch (const ProviderError& error) {
    // Said as what it is, not as a bad address made of the empty origin.
    EXPECT_EQ(error.kind(), ProviderError::Kind::notConfigured);
    EXPECT_STREQ(error.what(), "未配置更新站点。");
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace meterly
