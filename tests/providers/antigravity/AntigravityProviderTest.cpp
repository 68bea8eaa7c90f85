#include "providers/antigravity/AntigravityProvider.h"

#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "core/model/ProviderError.h"
#include "core/util/Secrets.h"
#include "support/FakeExecutable.h"
#include "support/LoopbackServer.h"
#include "support/SharedRun.h"
#include "support/TempHome.h"

namespace meterly::AntigravityProvider {
namespace {

namespace fs = std::filesystem;
using test::CannedResponse;
using test::LoopbackServer;

const Date kNow(1'750'000'000);
const std::string kToken = "0d4c9f8e-6b1a-4f3e-9a57-2c8d1e0b7f64";
const std::string kService = "/exa.language_server_pb.LanguageServerService/";
const std::string kReadFailed = "已找到 Antigravity 进程，但读取额度失败";

ProcessInfo process(std::int64_t pid, std::string commandLine, std::uint32_t uid = ::getuid()) {
  ProcessInfo info;
  info.pid = pid;
  info.uid = uid;
  info.effectiveUid = uid;
  info.commandLine = std::move(commandLine);
  const auto space = info.commandLine.find(' ');
  info.arguments = {info.commandLine.substr(0, space)};
  info.executable = info.arguments.front();
  return info;
}

std::string serverLine(const std::string& token = kToken, const std::string& extra = "") {
  return "/usr/share/antigravity/resources/bin/language_server --csrf_token " + token + extra;
}

class FakeProcessTable : public ProcessTable {
 public:
  std::optional<std::vector<ProcessInfo>> list = std::vector<ProcessInfo>{};
  std::map<std::int64_t, std::vector<int>> ports;

  std::optional<std::vector<ProcessInfo>> processes() const override { return list; }
  std::vector<int> listeningPorts(std::int64_t pid) const override {
    auto found = ports.find(pid);
    return found == ports.end() ? std::vector<int>{} : found->second;
  }
};

TEST(AntigravityArguments, ValuesBareQuotedAfterEqualsOrSpace) {
  struct Case {
    std::string line, name;
    std::optional<std::string> value;
  };
  for (const auto& c : std::vector<Case>{
           {"ls --csrf_token abc --x", "csrf_token", "abc"},
           {"ls --csrf_token=abc", "csrf_token", "abc"},
           {"ls --csrf_token \t 'a b'", "csrf_token", "a b"},
           {R"(ls --csrf_token="a'b")", "csrf_token", "a'b"},
           {"ls --csrf_token_old=1 --csrf_token=2", "csrf_token", "2"},
           {"ls --csrf_token=1 --csrf_token=2", "csrf_token", "1"},
           {"ls --csrf_token", "csrf_token", std::nullopt},
           {"ls --csrf_token=", "csrf_token", std::nullopt},
           {"ls -csrf_token=1", "csrf_token", std::nullopt},
           {"ls --a.b=1", "a.b", "1"},
           {"ls --axb=1", "a.b", std::nullopt},  // the name is literal, not a pattern
           {"ls --p(x=1", "p(x", "1"},
       }) {
    EXPECT_EQ(argValue(c.line, c.name), c.value) << c.line;
  }
}

TEST(AntigravityProcesses, KeepsLanguageServersOfTheUserWithAUsableToken) {
  const std::uint32_t me = ::getuid();
  const std::vector<ProcessInfo> processes = {
      process(10, "/usr/lib/other/language_server --csrf_token t10 --server_port 9"),
      process(11, "/opt/windsurf/language_server --csrf_token t11"),
      process(12, "/usr/share/antigravity/language_server --port 3"),
      process(13, serverLine("t13"), me + 1),
      process(14, "/usr/lib/Language_Server --csrf_token 'tok;rm'"),
      process(15, "/usr/lib/language_server --csrf_token=" + std::string(257, 'a')),
      process(16, "  /usr/share/antigravity/resources/bin/language_server --csrf_token \"t16\" "
                  "--extension_server_port=5001 --https_server_port 12ab --hub_port=+443 "
                  "--server_port '8080'  "),
      process(17, "/usr/lib/language_server --csrf_token t17 --enable_gemini"),
      process(18, "/usr/lib/language_server --csrf_token=t18"),
      process(19, "/usr/lib/language_server --csrf_token t19 --server_port 86222 "
                  "--hub_port 0 --https_server_port -443"),
  };
  const auto servers = parseProcessList(processes, me);
  const std::vector<ServerProcess> expected = {
      {16, "t16", {5001, 443, 8080}, true},
      {17, "t17", {}, true},
      {10, "t10", {9}, false},
      {18, "t18", {}, false},
      {19, "t19", {}, false},
  };
  EXPECT_EQ(servers, expected);
  EXPECT_TRUE(isWellFormedToken(kToken));
  EXPECT_TRUE(isWellFormedToken("aZ09-._~+/="));
  EXPECT_FALSE(isWellFormedToken(""));
  EXPECT_FALSE(isWellFormedToken("a\r\nX-Injected: 1"));
  EXPECT_FALSE(isWellFormedToken("é"));
}

// A language server on 127.0.0.1 answering the three calls.
struct LanguageServer {
  explicit LanguageServer(LoopbackServer::Scheme scheme = LoopbackServer::Scheme::https)
      : server(scheme) {}
  void summary(CannedResponse r) { server.post(kService + "RetrieveUserQuotaSummary", std::move(r)); }
  void status(CannedResponse r) { server.post(kService + "GetUserStatus", std::move(r)); }
  void configs(CannedResponse r) { server.post(kService + "GetCommandModelConfigs", std::move(r)); }
  std::size_t calls(const std::string& method) const {
    return server.requests(kService + method).size();
  }
  LoopbackServer server;
};

const char* const kSummaryWithWindows = R"({"response": {"paidTier": {"id": "g1-ultra-tier"},
  "groups": [{"displayName": "Gemini", "buckets": [{"window": "5h", "remainingFraction": 0.5}]}]}})";
const char* const kStatusWithCredits = R"({"userStatus": {"email": "dev@example.com",
  "planStatus": {"availablePromptCredits": 50, "availableFlowCredits": 10,
    "planInfo": {"planName": "Pro", "monthlyPromptCredits": 100, "monthlyFlowCredits": 100}},
  "cascadeModelConfigData": {"clientModelConfigs": [
    {"label": "Model A", "quotaInfo": {"remainingFraction": 0.1}}]}}})";

std::vector<std::string> titles(const ProviderSnapshot& snapshot) {
  std::vector<std::string> list;
  for (const auto& window : snapshot.windows) list.push_back(window.title);
  return list;
}

ProbeResult probe(const LanguageServer& ls, const std::string& scheme = "https") {
  return probeEndpoint(scheme, ls.server.port(), kToken, kNow, Options::languageServerSession(),
                       std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

TEST(AntigravityProbe, MergesSummaryWithCreditsOfTheStatus) {
  LanguageServer ls;
  ls.summary(CannedResponse::json(kSummaryWithWindows));
  ls.status(CannedResponse::json(kStatusWithCredits));
  const auto result = probe(ls);
  ASSERT_TRUE(result.snapshot);
  EXPECT_FALSE(result.error);
  const auto& snapshot = *result.snapshot;
  EXPECT_EQ(titles(snapshot),
            (std::vector<std::string>{"Gemini · 5 小时窗口", "Prompt Credits", "Flow Credits"}));
  EXPECT_EQ(snapshot.headline, "套餐：Pro · dev@example.com");
  EXPECT_EQ(snapshot.planType, "Pro");
  EXPECT_EQ(snapshot.state, SnapshotState::ok);
  EXPECT_EQ(snapshot.kind, ProviderKind::antigravity);
  EXPECT_EQ(snapshot.updatedAt, kNow);
  EXPECT_EQ(ls.calls("GetCommandModelConfigs"), 0u);

  const auto requests = ls.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Connect-Protocol-Version"), "1");
    EXPECT_EQ(request.header("X-Codeium-Csrf-Token"), kToken);
  }
  EXPECT_EQ(Json::parse(requests[0].body), Json::object());
  EXPECT_EQ(Json::parse(requests[1].body),
            Json::parse(R"({"metadata": {"ideName": "antigravity", "extensionName": "antigravity",
                            "locale": "en"}})"));
}

TEST(AntigravityProbe, FailedCallsAndFallbacks) {
  const std::string forbidden = R"({"message": "csrf token mismatch"})";
  const std::string busy = R"({"message": "busy"})";
  struct Case {
    const char* name;
    CannedResponse summary, status, configs;
    bool snapshot;
    std::vector<std::string> titles;
    std::optional<std::string> headline, planType, error;
    bool configsCalled;
  };
  const std::vector<Case> cases = {
      {"summary refused, status has windows", CannedResponse::json(forbidden, 403),
       CannedResponse::json(kStatusWithCredits), CannedResponse::json("{}"), true,
       {"Model A", "Prompt Credits", "Flow Credits"}, "套餐：Pro · dev@example.com", "Pro",
       std::nullopt, false},
      {"both fail: the first failure is told", CannedResponse::json(forbidden, 403),
       CannedResponse::json(busy, 500), CannedResponse::json("{}"), false, {}, std::nullopt,
       std::nullopt, HTTPStatusError(403, forbidden).errorDescription(), false},
      {"summary without windows, status fails, configs give windows",
       CannedResponse::json(R"({"paidTier": {"name": "g1-pro-tier"}})"),
       CannedResponse::json("[1]"),
       CannedResponse::json(R"({"clientModelConfigs": [{"label": "M", "quotaInfo": {}}]})"), true,
       {"M"}, "套餐：Google AI Pro", "g1-pro-tier", std::nullopt, true},
      {"only a headline", CannedResponse::json("{}"),
       CannedResponse::json(R"({"email": "dev@example.com"})"), CannedResponse::json("{}"), true,
       {}, "dev@example.com", std::nullopt, std::nullopt, true},
      {"nothing usable and no failure", CannedResponse::json("{}"), CannedResponse::json("{}"),
       CannedResponse::json(busy, 500), false, {}, std::nullopt, std::nullopt, std::nullopt, true},
  };
  LanguageServer ls;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ls.server.clearRequests();
    ls.summary(c.summary);
    ls.status(c.status);
    ls.configs(c.configs);
    const auto result = probe(ls);
    ASSERT_EQ(result.snapshot.has_value(), c.snapshot);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(ls.calls("GetCommandModelConfigs"), c.configsCalled ? 1u : 0u);
    if (!result.snapshot) continue;
    EXPECT_EQ(titles(*result.snapshot), c.titles);
    EXPECT_EQ(result.snapshot->headline, c.headline);
    EXPECT_EQ(result.snapshot->planType, c.planType);
    if (c.titles.empty()) {
      ASSERT_EQ(result.snapshot->metrics.size(), 1u);
      EXPECT_EQ(result.snapshot->metrics[0].value, "未返回额度信息");
    }
  }
}

TEST(AntigravityProbe, WrongSchemeFailsWithTheTransportText) {
  LanguageServer plain(LoopbackServer::Scheme::http);
  plain.summary(CannedResponse::json(kSummaryWithWindows));
  LanguageServer tls;
  tls.summary(CannedResponse::json(kSummaryWithWindows));
  for (auto [result, scheme] : {std::pair{probe(plain, "https"), "https to http"},
                                std::pair{probe(tls, "http"), "http to https"}}) {
    SCOPED_TRACE(scheme);
    EXPECT_FALSE(result.snapshot);
    ASSERT_TRUE(result.error);
    EXPECT_FALSE(result.error->empty());
  }
  // Over the right scheme both answer.
  EXPECT_TRUE(probe(plain, "http").snapshot);
  EXPECT_TRUE(probe(tls, "https").snapshot);
}

TEST(AntigravityProbe, NeverRepeatsTheTokenInItsError) {
  LanguageServer ls;
  ls.summary(CannedResponse::json(R"({"message": "unknown token )" + kToken + R"("})", 403));
  ls.status(CannedResponse::json("{}", 500));
  const auto result = probe(ls);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->find(kToken), std::string::npos) << *result.error;
  EXPECT_NE(result.error->find("***"), std::string::npos) << *result.error;

  // Nor a piece of it.
  ls.summary(CannedResponse::json(
      R"({"message": "unknown token )" + kToken.substr(4, 20) + R"( here"})", 403));
  const auto piece = probe(ls);
  ASSERT_TRUE(piece.error);
  EXPECT_LT(test::longestSharedRun(*piece.error, kToken), kShortestSharedRun) << *piece.error;
}

// The language-server route through a fake process table, with nothing else installed.
class AntigravityDiscovery : public ::testing::Test {
 protected:
  AntigravityDiscovery() {
    options_.processTable = &table_;
    options_.home = home_.home();
    options_.path = "";
    options_.desktopAppRoots = {home_.root() + "/antigravity"};
    options_.cli.workRoot = home_.root();
    options_.cli.versionTimeout = options_.cli.reportTimeout = 10;
  }

  ProviderError fetchError() {
    try {
      const auto snapshot = fetch(kNow, options_);
      ADD_FAILURE() << "got a snapshot: " << textOr(snapshot.headline, "");
    } catch (const ProviderError& error) {
      return error;
    }
    return ProviderError::failed("");
  }

  void installDesktopApp(bool running = true) {
    home_.writeFile(home_.root() + "/antigravity/resources/bin/language_server", "", 0755);
    if (running) {
      auto app = process(500, home_.root() + "/antigravity/antigravity --no-sandbox");
      table_.list->push_back(app);
    }
  }
  std::string installTool(const std::string& body) {
    options_.path = bin_.dir();
    return bin_.script("agy", body);
  }

  test::TempHome home_;
  test::FakeExecutable bin_;
  FakeProcessTable table_;
  Options options_;
};

const char* const kGoodAgy = R"(
[ "$1" = "--version" ] && { echo 1.2.0; exit 0; }
echo '{"status":"SUCCESS","command":{"name":"usage","data":{"groups":[
  {"name":"Gemini Models","buckets":[{"window":"weekly","remaining_fraction":0.4}]}]}}}'
)";

TEST_F(AntigravityDiscovery, CallsOnlyPortsTheProcessListensOn) {
  LanguageServer listening;
  listening.summary(CannedResponse::json(kSummaryWithWindows));
  LanguageServer hinted;  // named on the command line, but not this process's socket
  hinted.summary(CannedResponse::json(kSummaryWithWindows));
  LanguageServer foreign;  // a process of another user
  foreign.summary(CannedResponse::json(kSummaryWithWindows));

  table_.list->push_back(process(30, serverLine(kToken, " --server_port " +
                                                            std::to_string(hinted.server.port())),
                                 ::getuid() + 1));
  table_.list->push_back(process(31, serverLine(kToken, " --https_server_port " +
                                                            std::to_string(hinted.server.port()))));
  table_.ports[30] = {foreign.server.port()};
  table_.ports[31] = {listening.server.port()};

  const auto snapshot = fetch(kNow, options_);
  EXPECT_EQ(titles(snapshot), std::vector<std::string>{"Gemini · 5 小时窗口"});
  EXPECT_EQ(snapshot.headline, "套餐：Google AI Ultra");
  EXPECT_EQ(hinted.server.requestCount(), 0u);
  EXPECT_EQ(foreign.server.requestCount(), 0u);

  // Without a listening port the process has nothing to call.
  table_.ports.erase(31);
  EXPECT_EQ(fetchError().message(), kReadFailed);
  EXPECT_EQ(hinted.server.requestCount(), 0u);
}

TEST_F(AntigravityDiscovery, TriesExplicitProcessesFirstAndKeepsTheFirstPartialAnswer) {
  LanguageServer headlineOnly;
  headlineOnly.status(CannedResponse::json(R"({"email": "first@example.com"})"));
  LanguageServer otherHeadline;
  otherHeadline.status(CannedResponse::json(R"({"email": "second@example.com"})"));
  LanguageServer plain(LoopbackServer::Scheme::http);
  plain.summary(CannedResponse::json(kSummaryWithWindows));

  // Listing order: a plain server, then two that name Antigravity.
  table_.list->push_back(process(40, "/usr/lib/language_server --csrf_token a"));
  table_.list->push_back(process(41, serverLine("b")));
  table_.list->push_back(process(42, serverLine("c")));
  table_.ports[40] = {plain.server.port()};
  table_.ports[41] = {headlineOnly.server.port()};
  table_.ports[42] = {otherHeadline.server.port()};

  // The explicit ones give no window; the plain one, tried last and over http, does.
  auto snapshot = fetch(kNow, options_);
  EXPECT_EQ(titles(snapshot), std::vector<std::string>{"Gemini · 5 小时窗口"});
  EXPECT_EQ(headlineOnly.calls("GetUserStatus"), 1u);  // over http it cannot answer
  EXPECT_EQ(plain.server.requests().front().header("X-Codeium-Csrf-Token"), "a");

  // Without any window the first partial answer wins.
  table_.ports.erase(40);
  snapshot = fetch(kNow, options_);
  EXPECT_TRUE(snapshot.windows.empty());
  EXPECT_EQ(snapshot.headline, "first@example.com");
}

TEST_F(AntigravityDiscovery, FailureTexts) {
  // No listing at all.
  table_.list.reset();
  auto error = fetchError();
  EXPECT_EQ(error.kind(), ProviderError::Kind::failed);
  EXPECT_EQ(error.message(), "无法读取进程列表");

  // A listing without a language server.
  table_.list = std::vector<ProcessInfo>{process(1, "/sbin/init")};
  error = fetchError();
  EXPECT_EQ(error.kind(), ProviderError::Kind::notConfigured);
  EXPECT_EQ(error.message(), "未检测到运行中的 Antigravity（请先打开 Antigravity 并登录）");

  // Every probe fails: the last error text is told (here the http attempt's).
  LanguageServer failing(LoopbackServer::Scheme::http);
  const std::string body = R"({"message": "down"})";
  failing.summary(CannedResponse::json(body, 503));
  failing.status(CannedResponse::json(body, 503));
  table_.list->push_back(process(50, serverLine()));
  table_.ports[50] = {failing.server.port()};
  error = fetchError();
  EXPECT_EQ(error.kind(), ProviderError::Kind::failed);
  EXPECT_EQ(error.message(), kReadFailed + "：" + HTTPStatusError(503, body).errorDescription());
}

TEST_F(AntigravityDiscovery, ASilentPortCannotHoldTheSearchUp) {
  LanguageServer silent;
  silent.summary(CannedResponse::json(kSummaryWithWindows).after(std::chrono::seconds(30)));
  LanguageServer later;
  later.summary(CannedResponse::json(kSummaryWithWindows));
  table_.list->push_back(process(60, serverLine()));
  table_.list->push_back(process(61, serverLine()));
  table_.ports[60] = {silent.server.port()};
  table_.ports[61] = {later.server.port()};
  options_.discoverySeconds = 0.3;

  const auto error = fetchError();
  EXPECT_EQ(error.message().rfind(kReadFailed, 0), 0u) << error.message();
  EXPECT_EQ(later.server.requestCount(), 0u);
}

TEST_F(AntigravityDiscovery, RouteChoice) {
  LanguageServer ls;
  ls.summary(CannedResponse::json(kSummaryWithWindows));
  const std::string hint =
      "已检测到 Antigravity 桌面版。请安装官方命令行工具 agy（放到 ~/.local/bin 或 PATH "
      "中的目录）后刷新额度。";

  // Desktop app running, no tool, no language server: the install hint.
  installDesktopApp();
  auto error = fetchError();
  EXPECT_EQ(error.kind(), ProviderError::Kind::notConfigured);
  EXPECT_EQ(error.message(), hint);

  // ... with a language server that fails: its failure passes.
  LanguageServer failing(LoopbackServer::Scheme::http);
  table_.list->push_back(process(70, serverLine()));
  table_.ports[70] = {failing.server.port()};
  EXPECT_EQ(fetchError().message().rfind(kReadFailed, 0), 0u);

  // Desktop app and tool: only the tool is asked, even when it fails.
  table_.ports[70] = {ls.server.port()};
  installTool("exit 1");
  error = fetchError();
  EXPECT_EQ(error.message(), "查看额度需要 Antigravity CLI 1.1.11 或更高版本。请更新 agy 后刷新。");
  EXPECT_EQ(ls.server.requestCount(), 0u);

  // No desktop app, tool installed: the language server first ...
  table_.list = std::vector<ProcessInfo>{process(70, serverLine())};
  auto snapshot = fetch(kNow, options_);
  EXPECT_EQ(titles(snapshot), std::vector<std::string>{"Gemini · 5 小时窗口"});

  // ... and the tool when the language server fails.
  table_.list = std::vector<ProcessInfo>{};
  installTool(kGoodAgy);
  snapshot = fetch(kNow, options_);
  EXPECT_EQ(snapshot.headline, "Antigravity CLI");
  EXPECT_EQ(titles(snapshot), std::vector<std::string>{"Gemini · 每周"});
}

TEST_F(AntigravityDiscovery, DesktopAppDetection) {
  const std::string root = home_.root() + "/antigravity";
  const std::uint32_t me = ::getuid();
  const std::vector<std::string> roots = {root};
  const auto app = process(1, root + "/antigravity");
  EXPECT_FALSE(desktopAppDetected({app}, me, roots));  // not installed there

  installDesktopApp(false);
  EXPECT_TRUE(desktopAppDetected({app}, me, roots));
  EXPECT_FALSE(desktopAppDetected({process(1, root + "/antigravity", me + 1)}, me, roots));
  EXPECT_FALSE(desktopAppDetected({process(1, root + "-old/antigravity")}, me, roots));
  EXPECT_FALSE(desktopAppDetected({process(1, "/usr/bin/cat " + root + "/x")}, me, roots));

  ::chmod((root + "/resources/bin/language_server").c_str(), 0644);
  EXPECT_FALSE(desktopAppDetected({app}, me, roots));
}

}  // namespace
}  // namespace meterly::AntigravityProvider
