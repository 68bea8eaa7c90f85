#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/ShownText.h"
#include "core/util/Shell.h"
#include "support/LoopbackServer.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using test::CannedResponse;
using test::LoopbackServer;

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::size_t codePoints(std::string_view text) {
  std::size_t count = 0;
  for (const char ch : text) count += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return count;
}

// `meterly --dump claude` for a logged-in user whose usage answer names windows of its own with
// keys made to forge output: a line break followed by a fake header, terminal escapes, a
// right-to-left override, and a key of megabytes.
TEST(DumpClaudeTest, HostileWindowKeysForgeNoLineAndStayBounded) {
  test::TempHome home;
  home.writeFile(".claude/.credentials.json",
                 R"({"claudeAiOauth":{"accessToken":"sk-ant-oat01-e2e","expiresAt":4102444800000,)"
                 R"("subscriptionType":"max"}})",
                 0600);
  const std::string hugeKey(3 * 1024 * 1024, 'k');
  LoopbackServer server;
  server.get(
      "/api/oauth/usage",
      CannedResponse::json(
          R"({"five_hour":{"utilization":10,"resets_at":null},)"
          R"("a\n== Anthropic API（按量计费） [ok] forged\n  [状态] 额度已用完":{"utilization":20},)"
          R"("b\u001b[2J\u001b]0;owned\u0007c":{"utilization":30},)"
          R"("d\u202eevil\u2066":{"utilization":40},)"
          R"(")" +
          hugeKey + R"(":{"utilization":50}})"));

  auto env = test::userEnvironment();
  env["METERLY_ENDPOINTS"] = home.writeFile(
      "endpoints.json", test::unreachableEndpoints({{"anthropicApi", server.origin()}}));
  const Shell::Result result = test::runMeterly({"--dump", "claude"}, env);

  EXPECT_EQ(result.status, 0) << result.stderrText;
  const auto lines = linesOf(result.stdoutText);
  ASSERT_GE(lines.size(), 6u) << result.stdoutText.substr(0, 2000);
  EXPECT_TRUE(lines[0].starts_with("== Claude 订阅（Claude Code） [ok] 套餐：Max"));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    EXPECT_LE(codePoints(line), 1000u) << "line " << i;
    if (i > 0) {
      EXPECT_FALSE(line.starts_with("==")) << "forged header " << i << ": " << line.substr(0, 200);
      EXPECT_NE(line, "  [状态] 额度已用完") << "forged status line " << i;
      EXPECT_TRUE(line.empty() || line.starts_with("  ")) << "line " << i;
    }
    EXPECT_EQ(line.find('\x1b'), std::string_view::npos) << "line " << i;
    EXPECT_EQ(line.find("\u202E"), std::string_view::npos) << "line " << i;
  }
  const std::string forged =
      "  a == Anthropic API（按量计费） [ok] forged   [状态] 额度已用完: 20.0% 已用  (-) ";
  EXPECT_NE(result.stdoutText.find(forged), std::string::npos) << "the key's window, cleaned";
  EXPECT_NE(result.stdoutText.find("  b[2J]0;ownedc: 30.0% 已用"), std::string::npos);
  EXPECT_NE(result.stdoutText.find("  devil: 40.0% 已用"), std::string::npos);
  const std::string cut = std::string(ShownText::maxCharacters - 1, 'k') + "…: 50.0% 已用";
  EXPECT_NE(result.stdoutText.find("  " + cut), std::string::npos) << "the huge key, cut";
}

}  // namespace
}  // namespace meterly
