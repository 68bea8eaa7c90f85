// The Google Cloud incidents feed and the benchmark page over loopback, and the local tool
// configuration read from temporary homes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "providers/diagnosis/DiagnosisSources.h"
#include "support/EndpointsOverride.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using namespace DegradationDiagnostics;
using test::CannedResponse;

class OutsideSources : public ::testing::Test {
 protected:
  test::LoopbackServer server;
  test::EndpointsOverride endpoints{{"googleCloudStatus", server.url("/gcs")},
                                    {"benchmarkSite", server.url("/bench")},
                                    {"appSite", "https://meterly.example"}};
};

TEST_F(OutsideSources, GoogleCloudIncidents) {
  server.get(
      "/gcs/incidents.json",
      CannedResponse::json(R"([{"service_name": "Vertex Gemini API", "severity": "high"}])"));
  const auto status = fetchGoogleCloudAIStatus();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->indicator, "major");
  EXPECT_EQ(status->pageURL, server.url("/gcs"));
  const auto request = server.requests("/gcs/incidents.json").at(0);
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("User-Agent"), "Meterly/1.0 (+https://meterly.example)");

  // Each failed answer says why, the host first.
  const std::string unusable = "127.0.0.1：答复中没有可用的信息";
  for (const auto& [answer, why] : std::vector<std::pair<CannedResponse, std::string>>{
           {CannedResponse::json("[]", 503), "127.0.0.1：HTTP 503"},
           {CannedResponse::json("[]", 404), "127.0.0.1：HTTP 404"},
           {CannedResponse::text("<html>"), unusable},
           {CannedResponse::json(R"({"incidents": []})"), unusable}}) {
    server.get("/gcs/incidents.json", answer);
    std::string whyNot;
    EXPECT_FALSE(fetchGoogleCloudAIStatus(probeSession(), &whyNot)) << answer.status << answer.body;
    EXPECT_EQ(whyNot, why) << answer.status << answer.body;
  }
  // A feed of more than a million values is unreadable, not a healthy feed.
  std::string huge = "[";
  for (int i = 0; i < 1'000'000; ++i) huge += "{},";
  server.get("/gcs/incidents.json", CannedResponse::json(huge + "{}]"));
  EXPECT_FALSE(fetchGoogleCloudAIStatus());

  endpoints.set("googleCloudStatus", "");
  server.clearRequests();
  std::string whyNot = "kept";
  EXPECT_FALSE(fetchGoogleCloudAIStatus(probeSession(), &whyNot));
  EXPECT_EQ(whyNot, "kept");
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(OutsideSources, BenchmarkPage) {
  server.get(
      "/bench/",
      CannedResponse::text(
          R"(<div>{"model":"gpt-5","displayName":"GPT-5","provider":"openai","score":88}</div>)")
          .withHeader("Content-Type", "text/html"));
  const auto models = fetchGlobalBenchmark(Vendor::gpt);
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0].displayName, "GPT-5");
  EXPECT_EQ(server.requests("/bench/").at(0).header("Accept"), "text/html,application/xhtml+xml");
  EXPECT_TRUE(fetchGlobalBenchmark(Vendor::claude).empty());

  for (int status : {304, 500}) {
    server.get(
        "/bench/",
        CannedResponse::text(
            R"({"model":"gpt-5","displayName":"GPT-5","provider":"openai","score":88})", status));
    std::string whyNot;
    EXPECT_TRUE(fetchGlobalBenchmark(Vendor::gpt, probeSession(), &whyNot).empty()) << status;
    EXPECT_EQ(whyNot, "127.0.0.1：HTTP " + std::to_string(status));
  }
  endpoints.set("benchmarkSite", "http://127.0.0.1:9");
  std::string whyNot;
  EXPECT_TRUE(fetchGlobalBenchmark(Vendor::gpt, probeSession(), &whyNot).empty());
  EXPECT_TRUE(whyNot.starts_with("127.0.0.1：")) << whyNot;
  EXPECT_GT(whyNot.size(), std::string("127.0.0.1：").size());
}

TEST(LocalToolFiles, CodexHome) {
  test::TempHome home;
  const std::string codex = home.path("codex-home");
  DiagnosisEnvironment env;

  auto config = readLocalCodexConfig(codex, env);
  EXPECT_FALSE(config.exists);
  EXPECT_EQ(config.model, std::nullopt);

  home.writeFile("codex-home/config.toml",
                 "model = \"gpt-5\"\nbase_url = \"https://relay.example\"\n");
  home.writeFile("codex-home/auth.json", R"({"OPENAI_API_KEY": "sk-test-123456789"})");
  config = readLocalCodexConfig(codex, env);
  EXPECT_TRUE(config.exists);
  EXPECT_EQ(config.model, "gpt-5");
  EXPECT_EQ(config.baseURLSource, "config.toml");
  EXPECT_TRUE(config.isAPIKeyMode);

  env["OPENAI_BASE_URL"] = "https://env.example";
  EXPECT_EQ(readLocalCodexConfig(codex, env).baseURL, "https://env.example");

  // Text that is not UTF-8 reads as empty; an oversized file is not read.
  home.writeFile("codex-home/config.toml", "model = \"gpt\xff\"\n");
  config = readLocalCodexConfig(codex, {});
  EXPECT_TRUE(config.exists);
  EXPECT_EQ(config.model, std::nullopt);
  home.writeFile("codex-home/config.toml", "model = \"big\"\n" + std::string(2 << 20, '#'));
  EXPECT_EQ(readLocalCodexConfig(codex, {}).model, std::nullopt);
  home.writeFile("codex-home/auth.json", "{broken");
  EXPECT_FALSE(readLocalCodexConfig(codex, {}).isAPIKeyMode);
}

TEST(LocalToolFiles, ClaudeSettingsSearch) {
  test::TempHome home;
  const std::string root = home.home();
  home.writeFile(".config/claude/settings.json", R"({"model": "from-xdg"})");
  EXPECT_EQ(readLocalClaudeConfig(root, {}).model, "from-xdg");

  home.writeFile(".claude/settings.json", R"({"model": "from-dot-claude"})");
  EXPECT_EQ(readLocalClaudeConfig(root, {}).model, "from-dot-claude");

  // A configured folder without settings falls through; with settings it wins ("~" expanded).
  DiagnosisEnvironment env{{"CLAUDE_CONFIG_DIR", " ~/custom "}};
  EXPECT_EQ(readLocalClaudeConfig(root, env).model, "from-dot-claude");
  home.writeFile("custom/settings.json", R"({"model": "from-custom"})");
  EXPECT_EQ(readLocalClaudeConfig(root, env).model, "from-custom");

  // The first file that exists decides, even when it cannot be used.
  home.writeFile(".claude/settings.json", "{not json");
  auto config = readLocalClaudeConfig(root, {{"ANTHROPIC_MODEL", "from-env"}});
  EXPECT_TRUE(config.exists);
  EXPECT_EQ(config.model, "from-env");

  ASSERT_EQ(::unlink(home.path(".claude/settings.json").c_str()), 0);
  ASSERT_EQ(::mkdir(home.path(".claude/settings.json").c_str(), 0700), 0);
  config = readLocalClaudeConfig(root, {});
  EXPECT_TRUE(config.exists);
  EXPECT_EQ(config.model, std::nullopt);

  test::TempHome empty;
  config = readLocalClaudeConfig(empty.home(), {{"ANTHROPIC_BASE_URL", "https://relay.example"}});
  EXPECT_FALSE(config.exists);
  EXPECT_EQ(config.baseURLSource, "环境变量 ANTHROPIC_BASE_URL");
}

}  // namespace
}  // namespace meterly
