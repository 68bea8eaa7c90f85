// End-to-end runs of the built binary's --check-update, --test-analytics and --dump modes against
// loopback servers, as a new user with an empty home would run them.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "BuildInfo.h"
#include "core/model/SourceTraits.h"
#include "core/util/Shell.h"
#include "platform/Endpoints.h"
#include "support/EndpointsOverride.h"
#include "support/LoopbackServer.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using test::CannedResponse;

// The blocks of a dump: each ends with an empty line.
std::vector<std::string> splitBlocks(const std::string& text) {
  // Searches for each "\n\n" and keeps the text before it, so no block holds its closing empty
  // line, and the next search starts two characters later. For example, "a\nb\n\nc\n\n" gives
  // "a\nb" and "c". Empty text gives no blocks. A tail with no empty line after it is reported as
  // a test failure and left out, so the block count then comes up short.
  std::vector<std::string> blocks;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find("\n\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a block without its empty line: " << text.substr(start);
      break;
    }
    blocks.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return blocks;
}

// A dump holds a block per source in the order of ProviderKind, then a radar block per vendor in
// the order of Vendor.
const std::size_t kDumpBlocks = allCases<ProviderKind>().size() + allCases<Vendor>().size();
// The per-source blocks come first, so a vendor's radar block sits at the number of ProviderKind
// cases plus the vendor's enum value. With N kinds, the Vendor whose value is 1 is at index N + 1.
std::size_t radarBlock(Vendor vendor) {
  return allCases<ProviderKind>().size() + static_cast<std::size_t>(vendor);
}

// Each test gets its own temporary home, loopback server and endpoint overrides, so nothing a test
// sets up carries over to the next.
class RadarCommands : public ::testing::Test {
 protected:
  test::TempHome home;
  test::LoopbackServer server;
  test::EndpointsOverride endpoints;

  // The GA4 variables and the admin key are cleared so each run starts without them, as a new user
  // would. The session bus address names a path inside the temporary home, so the child cannot
  // reach the real session bus.
  void SetUp() override {
    // Every remote origin points at the loopback server; unknown paths answer 404.
    for (const auto& [name, origin] : Endpoints::defaults()) endpoints.set(name, server.origin());
    home.setEnv("GA4_MEASUREMENT_ID", std::nullopt);
    home.setEnv("GA4_API_SECRET", std::nullopt);
    home.setEnv("ANTHROPIC_ADMIN_KEY", std::nullopt);
    home.setEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path("no-bus"));
  }

  // Only GA4_API_SECRET is copied into the child environment, and only while this process has it
  // set. SetUp clears it, so it reaches the child only after a test sets it again.
  Shell::Result run(const std::vector<std::string>& arguments) {
    // Child environments leave out our secrets; a user running the program sets it themselves.
    Shell::Environment environment = Shell::childEnvironment();
    if (const char* secret = std::getenv("GA4_API_SECRET")) environment["GA4_API_SECRET"] = secret;
    const Shell::Result result = test::runMeterly(arguments, environment);
    // A timed-out child fails the test here, but its result is still returned so the caller's own
    // checks can report what it printed.
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  // The two lines --check-update prints before any outcome. The check address is the loopback URL
  // of /api/latest.json because SetUp points every origin at the server.
  std::string header() const {
    return "当前版本: v" + std::string(BuildInfo::version) + " (Build " +
           std::to_string(BuildInfo::build) + ")\n检查地址: " + server.url("/api/latest.json") +
           "\n";
  }
};

// Four feed answers in turn. A full linux entry prints every field. A bare version gets the
// defaults, "build: -" and "force: false", and its download address falls back to the site root.
// An older version prints up to date. An HTTP 500 still exits 0.
TEST_F(RadarCommands, CheckUpdatePrintsTheOutcome) {
  server.get("/api/latest.json", CannedResponse::json(R"({"linux": {
      "version": "v99.1", "build": 42, "force": true, "url": "https://dl.example/m.tar.gz",
      "notes": "第一行\n第二行"}})"));
  auto result = run({"--check-update"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.stdoutText, header() +
                                   "发现新版本: v99.1 (build: 42, force: true)\n"
                                   "下载地址: https://dl.example/m.tar.gz\n"
                                   "更新说明:\n第一行\n第二行\n");

  // A top-level version with no linux entry is still read, and "99.2" is shown with a "v" prefix.
  server.get("/api/latest.json", CannedResponse::json(R"({"version": "99.2"})"));
  result = run({"--check-update"});
  EXPECT_EQ(result.stdoutText, header() + "发现新版本: v99.2 (build: -, force: false)\n"
                                          "下载地址: " + server.url("/") + "\n");

  server.get("/api/latest.json", CannedResponse::json(R"({"version": "0.0.1"})"));
  result = run({"--check-update"});
  EXPECT_EQ(result.stdoutText, header() + "已是最新版本\n");

  server.get("/api/latest.json", CannedResponse::text("oops", 500));
  result = run({"--check-update"});
  EXPECT_EQ(result.status, 0);
  // Only the start of the failure line is fixed; after it, the text must somewhere name the 500
  // status.
  EXPECT_EQ(result.stdoutText.rfind(header() + "检查失败: ", 0), 0u) << result.stdoutText;
  EXPECT_NE(result.stdoutText.find("500"), std::string::npos) << result.stdoutText;
}

TEST_F(RadarCommands, CheckUpdateWithoutASiteSaysSoAndAsksNothing) {
  // An empty appSite means there is no address to check, so the run prints that none is configured
  // and makes no request at all.
  endpoints.set("appSite", "");
  const auto result = run({"--check-update"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.stdoutText, "当前版本: v" + std::string(BuildInfo::version) + " (Build " +
                                   std::to_string(BuildInfo::build) +
                                   ")\n检查地址: 未配置更新站点\n暂不可用\n");
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(RadarCommands, TestAnalyticsSelfTest) {
  // With neither the measurement ID nor the secret set, the ID prints empty and reporting is off,
  // with no request sent.
  auto result = run({"--test-analytics"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.stdoutText,
            "GA4 衡量 ID：。缺少 Measurement Protocol API 密钥，事件上报未启用。\n");
  EXPECT_EQ(server.requestCount(), 0u);

  home.setEnv("GA4_MEASUREMENT_ID", "G-E2E");
  home.setEnv("GA4_API_SECRET", "topsecret-123");
  server.post("/debug/mp/collect", CannedResponse::json(R"({"validationMessages":[]})"));
  result = run({"--test-analytics"});
  EXPECT_EQ(result.status, 0);
  const auto stored = home.readFile(".config/meterly/defaults.json");
  ASSERT_TRUE(stored);
  // The client ID is made and stored by the run itself, so the test reads it back from the
  // defaults file instead of predicting it.
  const std::string clientID = nlohmann::json::parse(*stored).at("ga4_anonymous_client_id");
  EXPECT_EQ(result.stdoutText, "HTTP 200\nmeasurement_id: G-E2E\nclient_id: " + clientID +
                                   "\n校验响应: {\"validationMessages\":[]}\n");
  // The secret reaches the child through run's environment, yet it must show up in neither stream.
  EXPECT_EQ(result.stdoutText.find("topsecret"), std::string::npos);
  EXPECT_EQ(result.stderrText.find("topsecret"), std::string::npos);
  ASSERT_EQ(server.requests("/debug/mp/collect").size(), 1u);
}

TEST_F(RadarCommands, DumpEndsWithARadarBlockPerVendor) {
  // A custom radar URL on the loopback server answers a 0.42 chance, and the status summary
  // reports a minor incident for every vendor that has a status page.
  home.writeFile(".config/meterly/defaults.json",
                 nlohmann::json{{"customRadarURL", server.url("/mine")}}.dump());
  server.get("/mine", CannedResponse::json(R"({"probability_24h": 0.42})"));
  server.get("/api/v2/summary.json", CannedResponse::json(
      R"({"status":{"indicator":"minor"},"incidents":[{"name":"Elevated errors"}]})"));

  const auto result = run({"--dump"});
  EXPECT_EQ(result.status, 0);
  const auto blocks = splitBlocks(result.stdoutText);
  ASSERT_EQ(blocks.size(), kDumpBlocks) << result.stdoutText;
  // Only the heading of each source block is checked, because the rest depends on the empty home.
  for (ProviderKind kind : allCases<ProviderKind>()) {
    const std::string& block = blocks[static_cast<std::size_t>(kind)];
    EXPECT_EQ(block.rfind("== " + std::string(title(kind)) + " [", 0), 0u) << block;
  }

  // 0.42 prints as 42%, and the source is the host of the custom URL. The Antigravity block below
  // has no official-service line.
  EXPECT_EQ(blocks[radarBlock(Vendor::gpt)],
            "== [官方重置雷达] GPT: 较可能近期重置\n"
            "  24h 重置概率: 42%\n"
            "  官方服务: [minor] 轻微异常 Elevated errors\n"
            "  来源: 127.0.0.1");
  EXPECT_EQ(blocks[radarBlock(Vendor::claude)],
            "== [官方重置雷达] Claude: 较可能近期重置\n"
            "  24h 重置概率: 42%\n"
            "  官方服务: [minor] 轻微异常 Elevated errors\n"
            "  来源: 127.0.0.1");
  EXPECT_EQ(blocks[radarBlock(Vendor::antigravity)],
            "== [官方重置雷达] Antigravity: 较可能近期重置\n"
            "  24h 重置概率: 42%\n"
            "  来源: 127.0.0.1");
}

TEST_F(RadarCommands, DumpWithoutCustomAddressUsesTheBuiltInSources) {
  // An empty customRadarURL makes the GPT radar use its built-in forecast sites. Those sites are
  // on the loopback server too, where their paths answer 404, so the block ends with an error line
  // starting "! ".
  home.writeFile(".config/meterly/defaults.json", R"({"customRadarURL": ""})");
  server.get("/api/v2/summary.json", CannedResponse::json(R"({"status":{"indicator":"none"}})"));
  const auto result = run({"--dump"});
  EXPECT_EQ(result.status, 0);
  const auto blocks = splitBlocks(result.stdoutText);
  ASSERT_EQ(blocks.size(), kDumpBlocks) << result.stdoutText;
  const std::string gpt =
      "== [官方重置雷达] GPT: 第三方雷达暂不可达\n"
      "  官方服务: [none] 全部系统正常 \n"
      "  来源: 127.0.0.1\n"
      "  ! ";
  const std::string& gptBlock = blocks[radarBlock(Vendor::gpt)];
  EXPECT_EQ(gptBlock.rfind(gpt, 0), 0u) << gptBlock;
  // The search for "404" starts after the fixed prefix, so it must be found in the error line and
  // not earlier in the block.
  EXPECT_NE(gptBlock.find("404", gpt.size()), std::string::npos) << gptBlock;  // the last stage
  // Without a forecast, Claude gets a fixed signal line below the official status, and Antigravity
  // gets fixed texts with no request behind them.
  EXPECT_EQ(blocks[radarBlock(Vendor::claude)],
            "== [官方重置雷达] Claude: 官方服务正常\n"
            "  信号: Claude 按个人 5h / 每周滚动窗口自动重置\n"
            "  官方服务: [none] 全部系统正常 \n"
            "  来源: 127.0.0.1");
  EXPECT_EQ(blocks[radarBlock(Vendor::antigravity)],
            "== [官方重置雷达] Antigravity: 各模型按独立窗口重置\n"
            "  信号: 可在设置中填写自定义第三方重置雷达 URL\n"
            "  来源: Google 状态页");
  EXPECT_TRUE(server.requests("/mine").empty());
}

TEST_F(RadarCommands, DumpWithoutAForecastSiteSaysNoneIsConfiguredAndAsksNothing) {
  // As shipped: no reset-forecast site. There is nothing to ask, which is no failure.
  endpoints.set("forecastPrimary", "");
  endpoints.set("forecastFallback", "");
  home.writeFile(".config/meterly/defaults.json", R"({"customRadarURL": ""})");
  server.get("/api/v2/summary.json", CannedResponse::json(R"({"status":{"indicator":"none"}})"));
  const auto result = run({"--dump"});
  EXPECT_EQ(result.status, 0);
  const auto blocks = splitBlocks(result.stdoutText);
  ASSERT_EQ(blocks.size(), kDumpBlocks) << result.stdoutText;
  EXPECT_EQ(blocks[radarBlock(Vendor::gpt)],
            "== [官方重置雷达] GPT: 第三方雷达暂不可用\n"
            "  信号: 未配置重置预测站点\n"
            "  官方服务: [none] 全部系统正常 ");
  // Every recorded request must be for the status summary, which shows that neither forecast site
  // nor the custom radar was asked.
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.path, "/api/v2/summary.json");
  }
}

// What a hostile answer may hold: a clipboard write (OSC 52), a clear screen, a window title, a
// C1 control sequence introducer (U+009B) and a right-to-left override. The JSON escapes decode to
// the raw characters.
constexpr const char* kHostile =
    R"(\u001b]52;c;ZXZpbA==\u0007\u001b[2J\u001b]0;owned\u0007\u009b31m\u202e\u2066x)";

// What of that may reach a terminal: none of it.
void expectNoTerminalControls(const std::string& text) {
  // ESC, BEL and the UTF-8 forms of the three non-ASCII characters in kHostile. If any of them is
  // found in the text, that is a failure.
  for (const char* bad : {"\x1b", "\x07", "\xC2\x9B", "\xE2\x80\xAE", "\xE2\x81\xA6"}) {
    EXPECT_EQ(text.find(bad), std::string::npos) << testing::PrintToString(bad) << " in\n" << text;
  }
}

// The expected texts show the control characters dropped, their printable rest kept, and each CR
// or LF turned into a space. So the forged "来源" source stays on the incident's line and never
// starts a line of its own.
TEST_F(RadarCommands, HostileAnswersReachTheTerminalAsPlainText) {
  home.writeFile(".config/meterly/defaults.json",
                 nlohmann::json{{"customRadarURL", server.url("/mine")}}.dump());
  server.get("/mine", CannedResponse::json(std::string(R"({"probability_24h": 0.42, "message": ")") +
                                           kHostile + R"(\n- 伪造"})"));
  server.get("/api/v2/summary.json",
             CannedResponse::json(std::string(R"({"status":{"indicator":"minor"},"incidents":[)") +
                                  R"({"name":"A)" + kHostile + R"(\r\n  来源: 伪造"}]})"));
  const auto dump = run({"--dump"});
  expectNoTerminalControls(dump.stdoutText);
  const auto blocks = splitBlocks(dump.stdoutText);
  ASSERT_EQ(blocks.size(), kDumpBlocks) << dump.stdoutText;
  // The custom answer's message takes the place of the headline after "Claude:". Its "\n- 伪造"
  // comes out as " - 伪造".
  EXPECT_EQ(blocks[radarBlock(Vendor::claude)],
            "== [官方重置雷达] Claude: ]52;c;ZXZpbA==[2J]0;owned31mx - 伪造\n"
            "  24h 重置概率: 42%\n"
            "  官方服务: [minor] 轻微异常 A]52;c;ZXZpbA==[2J]0;owned31mx    来源: 伪造\n"
            "  来源: 127.0.0.1");

  // A server error message is quoted in the failure.
  server.get("/api/latest.json",
             CannedResponse::json(std::string(R"({"message": ")") + kHostile + R"(\n伪造"})", 500));
  // The server's error message follows "HTTP 500：" with the same cleaning, and its newline becomes
  // a space.
  auto update = run({"--check-update"});
  expectNoTerminalControls(update.stdoutText);
  EXPECT_EQ(update.stdoutText,
            header() + "检查失败: HTTP 500：]52;c;ZXZpbA==[2J]0;owned31mx 伪造\n");

  // The feed's own texts; the release notes keep their lines.
  server.get("/api/latest.json",
             CannedResponse::json(std::string(R"({"version": "99.1)") + kHostile +
                                  R"(", "notes": "第一行)" + kHostile + R"(\r\n第二行\u0085第三行"})"));
  update = run({"--check-update"});
  expectNoTerminalControls(update.stdoutText);
  EXPECT_EQ(update.stdoutText, header() +
                                   "发现新版本: v99.1]52;c;ZXZpbA==[2J]0;owned31mx (build: -, "
                                   "force: false)\n"
                                   "下载地址: " + server.url("/") + "\n"
                                   "更新说明:\n第一行]52;c;ZXZpbA==[2J]0;owned31mx\n第二行\n第三行\n");
}

}  // namespace
}  // namespace meterly
