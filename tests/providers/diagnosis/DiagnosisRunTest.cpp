// A whole diagnosis run: with fixture gatherers (golden reports, what is gathered for which
// vendor, the concurrency of the gathering) and with the real gatherers against a loopback server
// and a temporary home.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/logs/LocalLogScanner.h"
#include "core/model/VendorTable.h"
#include "core/util/DateUtil.h"
#include "providers/diagnosis/DiagnosisRun.h"
#include "support/EndpointsOverride.h"
#include "support/FixedClock.h"
#include "support/LoopbackServer.h"
#include "support/ScopedTimeZone.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

using namespace DegradationDiagnostics;
using test::CannedResponse;
using namespace std::chrono_literals;

const Date kNow = test::utc("2025-03-14T12:00:00Z");  // 20:00 in UTC+8

QuotaWindow window(std::string title, double used) {
  QuotaWindow w;
  w.title = ShownText::clean(std::move(title));
  w.usedPercent = used;
  return w;
}

// Fixture answers for every gatherer, counting the calls.
struct Fixture {
  LocalCodexConfig codex;
  LocalClaudeConfig claude;
  NetworkProbeResult network;
  std::optional<SessionDiagnosticsSummary> session;
  std::optional<OfficialServiceStatus> googleStatus;
  std::string googleWhyNot;
  std::string benchmarkWhyNot;
  std::vector<GlobalBenchmarkModel> benchmark;
  std::map<std::string, int> calls;
  std::mutex mutex;

  void count(const std::string& name) {
    std::lock_guard lock(mutex);
    ++calls[name];
  }

  DiagnosisGatherers gatherers() {
    DiagnosisGatherers g;
    g.codexConfig = [this] {
      count("codex");
      return codex;
    };
    g.claudeConfig = [this] {
      count("claude");
      return claude;
    };
    g.network = [this](Vendor) {
      count("network");
      return network;
    };
    g.session = [this](Vendor, Date now) {
      EXPECT_EQ(now, kNow);
      count("session");
      return session;
    };
    g.googleStatus = [this](std::string* whyNot) {
      count("google");
      if (!googleStatus) *whyNot = googleWhyNot;
      return googleStatus;
    };
    g.benchmark = [this](Vendor, std::string* whyNot) {
      count("benchmark");
      if (benchmark.empty()) *whyNot = benchmarkWhyNot;
      return benchmark;
    };
    g.clock = [] { return Date(42); };
    return g;
  }
};

// A clean residential exit in Japan, reaching chatgpt.com in 120 ms.
NetworkProbeResult cleanJapaneseExit() {
  NetworkProbeResult network;
  network.targetHost = "chatgpt.com";
  network.trace = CloudflareTrace{"203.0.113.7",
                                  ShownText::literal("JP"),
                                  ShownText::literal("NRT"),
                                  "off",
                                  "TLSv1.3",
                                  "http/2",
                                  120};
  IPIntelligence intel;
  intel.ip = "203.0.113.7";
  intel.asn = 2516;
  intel.org = "KDDI";
  intel.purity = IPPurity::residential();
  intel.riskScore = 12;
  intel.sources = {"iplogs", "ipquery"};
  network.intel = intel;
  return network;
}

// A week of Codex sessions whose last day has a long context, less reasoning and a good cache.
SessionDiagnosticsSummary longContextSession() {
  SessionDiagnosticsSummary session;
  session.totalTurns7d = 30;
  session.recentTurns24h = 6;
  session.latestProject = ShownText::clean("meterly");
  session.latestModel = ShownText::clean("gpt-5-codex");
  session.latestEffort = ShownText::clean("medium");
  session.latestContextTokens = 120000;
  session.peakRecentContextTokens = 90000;
  session.contextWindow = 272000;
  session.recentAvgReasoning = 300;
  session.baselineAvgReasoning = 1000;
  session.recentLongContextTurns = 4;
  session.recentCacheHitRate = 0.8;
  session.baselineCacheHitRate = 0.85;
  return session;
}

class DiagnosisRun : public ::testing::Test {
 protected:
  test::ScopedTimeZone zone{"CST-8"};
  test::EndpointsOverride endpoints{{"appSite", "https://meterly.example"},
                                    {"benchmarkSite", "https://bench.example"},
                                    {"googleCloudStatus", "https://status.example"}};
  Fixture fixture;
};

TEST_F(DiagnosisRun, GoldenGptReport) {
  fixture.codex.baseURL = "https://sk-proj-abcdefgh@relay.example.com/v1";
  fixture.codex.baseURLSource = ShownText::clean("config.toml");
  fixture.codex.reasoningEffort = ShownText::clean("high");
  fixture.codex.model = ShownText::clean("gpt-5");
  fixture.network = cleanJapaneseExit();
  fixture.session = longContextSession();
  fixture.benchmark = {{"o3", "o3", "openai", 91.2},
                       {"gpt-5-codex", "GPT-5 Codex", "openai", 86.0},
                       {"gpt-5", "GPT-5", "openai", 85.5}};
  ProviderSnapshot snapshot;
  snapshot.windows = {window("5 小时", 30), window("每周", 60)};
  OfficialRadarSnapshot radar;
  radar.verdict = ShownText::literal("24h 内大概率重置");
  radar.prob24hPercent = 80.4;
  radar.serviceStatus = OfficialServiceStatus{
      ShownText::literal("none"), ShownText::literal("全部系统正常"), {}, {}, {}};

  const auto result =
      run(Vendor::gpt, snapshot, radar, {}, std::nullopt, kNow, fixture.gatherers());
  EXPECT_EQ(
      result.report.exportText(),
      "Meterly AI 降智排查单 · GPT\n"
      "🔴 综合评分：48/100 · 破案！存在降智实锤\n"
      "结论：重点关注：接口路由与中转核验、上下文腐烂度（Context "
      "Rot），按下方建议处理后通常可立刻恢复\n"
      "体检时间：2025-03-14 20:00\n"
      "\n"
      "【网络与 IP 纯净度】\n"
      "- ✅ [正常] 出口地区与延迟：JP · 120ms\n"
      "  目标 chatgpt.com 经 JP（边缘 NRT，IP 203.0.*.*）直达，延迟 120ms。\n"
      "- ✅ [正常] IP 风险与滥用分：干净 12/100\n"
      "  未命中 VPN/代理/机房黑名单（AS2516 · KDDI）（iplogs+ipquery），出口纯净度良好。\n"
      "- ℹ️ [参考] 出口节点稳定性：已建立基线\n"
      "  首次记录当前出口基线（JP · 203.0.*.*），下次体检起自动监测 IP 漂移。\n"
      "\n"
      "【模型与本地配置】\n"
      "- ❌ [实锤] 接口路由与中转核验：relay.example.com\n"
      "  检测到自定义第三方中转地址（来自 "
      "config.toml），非官方中转站是模型掺水、裁切上下文和关闭推理的高发区。\n"
      "  建议：如怀疑降智，建议临时切回官方直连对比输出质量。\n"
      "- ✅ [正常] 思考深度（Reasoning Effort）：medium\n"
      "  当前推理档位为 `medium`，处于正常或高推理档位。\n"
      "- ℹ️ [参考] 当前使用模型档位：gpt-5-codex\n"
      "  最近会话使用 `gpt-5-codex`（与 config.toml 默认 `gpt-5` 不同，可能被会话参数覆盖）。\n"
      "\n"
      "【会话日志取证】\n"
      "- ⚠️ [风险] 上下文腐烂度（Context Rot）：120.0K\n"
      "  项目 `meterly` 近期上下文已达 120.0K（占窗口 44%），正进入长上下文注意力衰减区。\n"
      "  建议：如果开始出现遗忘约束或反复改错，建议执行 `/compact` 清理上下文。\n"
      "- ⚠️ [风险] 思考深度趋势（近 24h vs 7d）：下降 70%\n"
      "  近 24h 平均思考 Token 为 300，较近 7 "
      "天均值（1.0K）明显缩水，存在推理深度下降或任务变简的迹象。\n"
      "  建议：核对推理档位是否被降低；若在复杂任务中依然敷衍，建议换节点或新开会话。\n"
      "- ✅ [正常] 长会话缓存命中率：80%\n"
      "  长会话 Prompt Cache 命中率 80%，连接与后端会话亲和度正常。\n"
      "\n"
      "【官方服务与额度】\n"
      "- ✅ [正常] 官方服务健康度：全部正常\n"
      "  全部系统正常，暂未监测到官方子组件性能降级或事故。\n"
      "- ✅ [正常] 套餐与额度状态：剩 40%\n"
      "  当前最紧缺窗口剩余 40%，额度充裕。\n"
      "- ✅ [正常] 全网模型智商基准：86.0 分\n"
      "  当前模型 GPT-5 Codex 全网实时基准分 86.0 "
      "分（来源：bench.example），全网模型表现处于高位在线状态。\n"
      "- ℹ️ [参考] 官方重置波动期：24h 80%\n"
      "  第三方重置雷达预测 24 小时内官方大概率触发限额重置（24h "
      "内大概率重置），窗口波动前后偶发算力调度变化。\n"
      "\n"
      "— 纯本地只读体检 · 0 Token 消耗 · Generated by meterly.example");
  EXPECT_EQ(result.latestBenchmarkScore, 86.0);
  EXPECT_EQ(result.nextHistory,
            (std::vector<IPObservation>{{"203.0.113.7", ShownText::literal("JP"),
                                         ShownText::literal("NRT"), kNow.seconds}}));
  ASSERT_TRUE(result.report.benchmark);
  EXPECT_EQ(result.report.benchmark->topModel.model, "o3");
  EXPECT_EQ(result.report.network, fixture.network);
  EXPECT_EQ(result.report.checkedAt, kNow);
  EXPECT_EQ(fixture.calls, (std::map<std::string, int>{
                               {"codex", 1}, {"network", 1}, {"session", 1}, {"benchmark", 1}}));
}

TEST_F(DiagnosisRun, GoldenAntigravityReport) {
  fixture.network.targetHost = "1.1.1.1";
  fixture.network.errorMessage = "HTTP 403";
  fixture.googleStatus = OfficialServiceStatus{ShownText::literal("minor"),
                                               ShownText::literal("Google AI 轻微异常"),
                                               ShownText::literal("Elevated latency"),
                                               {ShownText::literal("Vertex Gemini API（故障中）")},
                                               "https://status.example"};
  fixture.benchmark = {{"gemini-3-pro", "Gemini 3 Pro", "google", 90},
                       {"gemini-2.5-flash", "Gemini 2.5 Flash", "google", 70}};
  fixture.session = SessionDiagnosticsSummary{};  // never asked for
  ProviderSnapshot snapshot;
  snapshot.kind = ProviderKind::antigravity;
  snapshot.windows = {window("Gemini 3 Pro", 100), window("Claude Sonnet", 20)};
  const std::vector<IPObservation> history{
      {"198.51.100.1", ShownText::literal("US"), ShownText::literal("SJC"), kNow.seconds - 60}};

  const auto result =
      run(Vendor::antigravity, snapshot, std::nullopt, history, 88.0, kNow, fixture.gatherers());
  EXPECT_EQ(result.report.exportText(),
            "Meterly AI 降智排查单 · Antigravity\n"
            "🔴 综合评分：4/100 · 破案！存在降智实锤\n"
            "结论：重点关注：目标边缘连通性、模型组额度路由，按下方建议处理后通常可立刻恢复\n"
            "体检时间：2025-03-14 20:00\n"
            "\n"
            "【网络与 IP 纯净度】\n"
            "- ❌ [实锤] 目标边缘连通性：连接失败\n"
            "  无法连接 1.1.1.1（HTTP 403）\n"
            "  建议：请检查系统代理或节点连通性，断流重连常导致上下文丢失与降智体感。\n"
            "\n"
            "【模型与本地配置】\n"
            "- ❌ [实锤] 模型组额度路由：1 组耗尽\n"
            "  模型组已触发耗尽冷却：Gemini 3 Pro，客户端可能会切往备用弱模型。\n"
            "  建议：等待该模型组窗口重置，或手动切换到仍有余量的模型组。\n"
            "\n"
            "【会话日志取证】\n"
            "- ℹ️ [参考] 本机会话日志取证：不适用\n"
            "  Antigravity 暂不开放统一本地 Token 轮次日志，已重点排查网络路由、模型额度与 Google "
            "AI 服务状态。\n"
            "\n"
            "【官方服务与额度】\n"
            "- ⚠️ [实锤] 官方子组件状态：性能降级\n"
            "  官方状态页报告异常组件：Vertex Gemini API（故障中）（事件：Elevated latency）。\n"
            "  建议：这是全网官方侧波动，非你本机问题，可稍后观察或临时切换备用 AI 阵营。\n"
            "- ❌ [实锤] 套餐与额度状态：已撞墙\n"
            "  核心额度窗口已耗尽（Gemini 3 Pro），部分客户端会在耗尽后静默切换至低配备用模型。\n"
            "  建议：等待窗口重置、补充额度或切换至其他还有余量的 AI。\n"
            "- ✅ [正常] 全网模型智商基准：90.0 分\n"
            "  Antigravity 旗舰 Gemini 3 Pro 全网实时基准分 90.0 分（较上次 "
            "+2.0）（来源：bench.example），全网模型表现处于高位在线状态。\n"
            "\n"
            "— 纯本地只读体检 · 0 Token 消耗 · Generated by meterly.example");
  EXPECT_EQ(result.nextHistory, history);  // no trace: nothing recorded
  EXPECT_EQ(result.latestBenchmarkScore, 90.0);
  EXPECT_FALSE(result.report.benchmark->isExactModelMatch);
  EXPECT_EQ(fixture.calls,
            (std::map<std::string, int>{{"network", 1}, {"google", 1}, {"benchmark", 1}}));
}

TEST_F(DiagnosisRun, HistoryGrowsWithoutIntelligenceAndAbsentFactsBecomeItems) {
  fixture.network.targetHost = "claude.ai";
  fixture.network.trace = CloudflareTrace{
      "203.0.113.9", ShownText::literal("US"), ShownText::literal("SJC"), {}, {}, {}, 80};
  const std::vector<IPObservation> history{
      {"203.0.113.8", ShownText::literal("US"), ShownText::literal("SJC"), kNow.seconds - 600}};
  const auto result =
      run(Vendor::claude, std::nullopt, std::nullopt, history, 70.0, kNow, fixture.gatherers());
  EXPECT_EQ(result.nextHistory.size(), 2u);
  EXPECT_EQ(result.latestBenchmarkScore, std::nullopt);  // no benchmark: the stored score stays
  std::vector<std::string> ids;
  for (const auto& item : result.report.items) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"net.region", "net.purity", "net.drift", "cfg.endpoint",
                                           "sess.empty", "svc.status"}));
  EXPECT_EQ(result.report.items[1].value, "暂不可用");
  EXPECT_EQ(result.report.items[2].value, "发生切换");
  EXPECT_EQ(fixture.calls, (std::map<std::string, int>{
                               {"claude", 1}, {"network", 1}, {"session", 1}, {"benchmark", 1}}));

  // Antigravity with a Google status and a passed radar keeps the radar's words.
  fixture.googleStatus = OfficialServiceStatus{
      ShownText::literal("none"), ShownText::literal("Google Cloud AI 服务正常"), {}, {}, {}};
  OfficialRadarSnapshot radar;
  radar.serviceStatus =
      OfficialServiceStatus{ShownText::literal("major"), ShownText::literal("old"), {}, {}, {}};
  const auto agy =
      run(Vendor::antigravity, std::nullopt, radar, {}, std::nullopt, kNow, fixture.gatherers());
  EXPECT_EQ(agy.report.items.back().value, "全部正常");
}

TEST_F(DiagnosisRun, GathersWhatTheVendorRowNames) {
  // The local tool's configuration and session logs, the Google status feed when the row reads
  // it; the network and the benchmark always.
  for (Vendor vendor : allCases<Vendor>()) {
    const VendorInfo& row = vendorInfo(vendor);
    std::map<std::string, int> expected{{"network", 1}, {"benchmark", 1}};
    if (row.localTool == LocalTool::codex) expected["codex"] = 1;
    if (row.localTool == LocalTool::claudeCode) expected["claude"] = 1;
    if (row.localTool) expected["session"] = 1;
    if (row.googleAIStatus) expected["google"] = 1;
    fixture.calls.clear();
    run(vendor, std::nullopt, std::nullopt, {}, std::nullopt, kNow, fixture.gatherers());
    EXPECT_EQ(fixture.calls, expected) << rawValue(vendor);
  }
}

TEST_F(DiagnosisRun, GatheringRunsConcurrently) {
  // Each gatherer waits until all three of a GPT run have started; run one after another they
  // would wait out their deadline.
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  std::atomic<int> metAll{0};
  const auto meet = [&] {
    std::unique_lock lock(mutex);
    ++started;
    changed.notify_all();
    if (changed.wait_for(lock, 5s, [&] { return started >= 3; })) ++metAll;
  };
  DiagnosisGatherers g = fixture.gatherers();
  g.network = [&](Vendor) {
    meet();
    return fixture.network;
  };
  g.session = [&](Vendor, Date) -> std::optional<SessionDiagnosticsSummary> {
    meet();
    return std::nullopt;
  };
  g.benchmark = [&](Vendor, std::string*) {
    meet();
    return std::vector<GlobalBenchmarkModel>{};
  };
  fixture.network.errorMessage = "x";
  run(Vendor::gpt, std::nullopt, std::nullopt, {}, std::nullopt, kNow, g);
  EXPECT_EQ(metAll, 3);
}

// The real gatherers: every origin on one loopback server, the tools' files in a temporary home.
class DiagnosisRunLive : public ::testing::Test {
 protected:
  test::LoopbackServer server;
  test::EndpointsOverride endpoints;
  test::TempHome home;
  DiagnosisEnvironment env;

  void SetUp() override {
    for (const char* name :
         {"chatgptWeb", "claudeWeb", "cloudflareResolver", "cloudflareWeb", "googleConnectivity",
          "ipRiskPrimary", "ipRiskSecondary", "ipGeoPrimary", "ipGeoFallback", "benchmarkSite",
          "googleCloudStatus"}) {
      endpoints.set(name, server.url(std::string("/") + name));
    }
    server.get("/chatgptWeb/cdn-cgi/trace",
               CannedResponse::text("ip=203.0.113.7\nloc=JP\ncolo=NRT\nwarp=off\n"));
    server.get("/claudeWeb/cdn-cgi/trace",
               CannedResponse::text("ip=203.0.113.7\nloc=HK\ncolo=HKG\n"));
    server.get(
        "/ipRiskSecondary/203.0.113.7",
        CannedResponse::json(
            R"({"isp": {"asn": "AS24940", "org": "Hetzner Online GmbH"}, "risk": {"risk_score": 10}})"));
    server.get(
        "/benchmarkSite/",
        CannedResponse::text(
            R"({"model":"gpt-5","displayName":"GPT-5","provider":"openai","score":88.5})"
            R"({"model":"claude-sonnet-4-5","displayName":"Sonnet 4.5","provider":"anthropic","score":79})"));
    env["CODEX_HOME"] = home.path("codex");
  }

  DiagnosisRunResult runFor(Vendor vendor, Date now) {
    LocalLogScanner scanner(LocalLogScanner::Options{home.home(), env, 1});
    return run(vendor, std::nullopt, std::nullopt, {}, std::nullopt, now,
               standardGatherers(home.home(), env, scanner));
  }

  const DiagnosticCheckItem& item(const DiagnosisRunResult& result, const std::string& id) {
    for (const auto& i : result.report.items) {
      if (i.id == id) return i;
    }
    ADD_FAILURE() << "no item " << id;
    static const DiagnosticCheckItem none;
    return none;
  }
};

TEST_F(DiagnosisRunLive, GptFromFilesLogsAndNetwork) {
  const std::string key = "sk-proj-secretsecret123";
  home.writeFile("codex/config.toml",
                 "model = \"gpt-5\"\nmodel_provider = \"relay\"\n"
                 "[model_providers.relay]\nbase_url = \"https://" +
                     key + "@relay.example.com/v1?key=" + key + "\"\n");
  home.writeFile("codex/auth.json", R"({"OPENAI_API_KEY": ")" + key + R"("})");
  const Date now = Date::now();
  const std::string stamp = DateUtil::iso8601UTC(now - 3600);
  home.writeFile(
      "codex/sessions/2025/03/14/rollout-a.jsonl",
      R"({"timestamp":")" + stamp +
          R"(","type":"turn_context","payload":{"cwd":"/w/meterly","model":"gpt-5-mini","effort":"low"}})"
          "\n" +
          R"({"timestamp":")" + stamp +
          R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":1000,"output_tokens":50},"last_token_usage":{"input_tokens":1000,"output_tokens":50}}}})"
          "\n");

  const auto result = runFor(Vendor::gpt, now);
  EXPECT_EQ(item(result, "net.region").severity, DiagnosticSeverity::pass);
  EXPECT_EQ(item(result, "net.purity").value, "风险 10/100");
  EXPECT_EQ(item(result, "cfg.endpoint").value, "relay.example.com");
  EXPECT_EQ(item(result, "cfg.endpoint").summary.view().find("config.toml [model_providers.relay]") !=
                std::string::npos,
            true);
  EXPECT_EQ(item(result, "cfg.effort").value, "low");
  EXPECT_EQ(item(result, "cfg.model").value, "gpt-5-mini");
  EXPECT_EQ(item(result, "sess.laziness").value, "近 24h 1 轮");
  // The session's model names the benchmark candidate; gpt-5 is another model.
  EXPECT_NE(item(result, "svc.benchmark").summary.view().find("GPT 旗舰 GPT-5"), std::string::npos);
  EXPECT_EQ(result.nextHistory.size(), 1u);

  const std::string text = result.report.exportText();
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("203.0.113"), std::string::npos) << text;
  // Nothing of the configuration left the machine; the address went only to the IP services.
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.path.find("secret"), std::string::npos);
    EXPECT_EQ(request.query.find("secret"), std::string::npos);
    for (const auto& [name, value] : request.headers)
      EXPECT_EQ(value.find("secret"), std::string::npos);
    if (request.path.find("203.0.113.7") != std::string::npos) {
      EXPECT_TRUE(request.path.starts_with("/ip")) << request.path;
    }
  }
}

TEST_F(DiagnosisRunLive, ClaudeWithRelayFromTheEnvironment) {
  home.writeFile(".claude/settings.json",
                 R"({"alwaysThinkingEnabled": false, "model": "claude-sonnet-4-5"})");
  env["ANTHROPIC_BASE_URL"] = "https://user:token123456@relay.example.net:8443/api";
  const auto result = runFor(Vendor::claude, Date::now());
  EXPECT_EQ(item(result, "net.region").value, "HK · 中国香港");
  EXPECT_EQ(item(result, "cfg.endpoint").value, "relay.example.net");
  EXPECT_EQ(item(result, "cfg.thinking").value, "已关闭");
  EXPECT_EQ(item(result, "cfg.model").title, "默认模型配置");
  EXPECT_EQ(item(result, "sess.empty").value, "暂无样本");
  EXPECT_NE(item(result, "svc.benchmark").summary.view().find("当前模型 Sonnet 4.5"), std::string::npos);
  EXPECT_EQ(result.report.exportText().find("token123456"), std::string::npos);
}

TEST_F(DiagnosisRunLive, AntigravityAsksGoogleAndBothEdges) {
  server.get("/cloudflareWeb/cdn-cgi/trace", CannedResponse::text("ip=2001:db8::5\nloc=DE\n"));
  server.get("/googleConnectivity/generate_204", CannedResponse::text("", 204));
  server.get("/googleCloudStatus/incidents.json", CannedResponse::json("[]"));
  const auto result = runFor(Vendor::antigravity, Date::now());
  EXPECT_EQ(item(result, "net.region").severity, DiagnosticSeverity::pass);
  EXPECT_NE(item(result, "net.region").summary.view().find("Google 连通 "), std::string::npos);
  EXPECT_EQ(item(result, "net.purity").value, "暂不可用");
  EXPECT_EQ(item(result, "svc.status").value, "全部正常");
  EXPECT_EQ(server.requests("/cloudflareResolver/cdn-cgi/trace").size(), 1u);
  EXPECT_EQ(server.requests("/ipRiskPrimary/v1/check/2001:db8::5").size(), 1u);
}

// Each network source that said nothing gives why, for the log, its host first and in the order
// the sources are named; sources that answered or were not asked give nothing.
TEST_F(DiagnosisRunLive, SourcesThatSaidNothingKeepTheirReasons) {
  server.get("/cloudflareWeb/cdn-cgi/trace", CannedResponse::text("ip=2001:db8::5\nloc=DE\n"));
  server.get("/googleConnectivity/generate_204", CannedResponse::text("", 503));
  server.get("/googleCloudStatus/incidents.json", CannedResponse::json(R"({"not": "a list"})"));
  server.get("/benchmarkSite/", CannedResponse::text("down", 502));
  auto result = runFor(Vendor::antigravity, Date::now());
  ASSERT_EQ(result.sourceFailures.size(), 4u);
  EXPECT_TRUE(result.sourceFailures[0].starts_with("the IP lookup: 127.0.0.1：HTTP 404"))
      << result.sourceFailures[0];
  EXPECT_EQ(result.sourceFailures[0].find("2001:db8::5"), std::string::npos);
  EXPECT_EQ(result.sourceFailures[1], "the connectivity check: HTTP 503");
  EXPECT_EQ(result.sourceFailures[2], "the Google status feed: 127.0.0.1：答复中没有可用的信息");
  EXPECT_EQ(result.sourceFailures[3], "the benchmark page: 127.0.0.1：HTTP 502");
  EXPECT_EQ(item(result, "net.purity").value, "暂不可用");

  server.get("/ipRiskSecondary/2001:db8::5", CannedResponse::json(R"({"risk": {"risk_score": 10}})"));
  server.get("/googleConnectivity/generate_204", CannedResponse::text("", 204));
  server.get("/googleCloudStatus/incidents.json", CannedResponse::json("[]"));
  endpoints.set("benchmarkSite", "");
  result = runFor(Vendor::antigravity, Date::now());
  EXPECT_EQ(result.sourceFailures, std::vector<std::string>{});
}

// A vendor whose trace origins are all left empty asks no trace: its reachability is "not
// available", which is no evidence, and the verdict does not call it a confirmed fault. One
// trace that is asked and fails still is one.
TEST_F(DiagnosisRunLive, NoTraceOriginIsNotAvailableNotAFailure) {
  server.get("/googleConnectivity/generate_204", CannedResponse::text("", 204));
  server.get("/googleCloudStatus/incidents.json", CannedResponse::json("[]"));
  for (const VendorInfo& row : vendorTable()) {
    SCOPED_TRACE(std::string(row.title));
    for (const Endpoints::Name name : row.traceEndpoints) {
      endpoints.set(std::string(name.text()), "");
    }
    const std::size_t asked = server.requests().size();

    const auto result = runFor(row.vendor, Date::now());
    const DiagnosticCheckItem& reachability = item(result, "net.reachability");
    EXPECT_EQ(reachability.severity, DiagnosticSeverity::info);
    EXPECT_EQ(reachability.evidence, DiagnosticEvidence::note);
    EXPECT_EQ(reachability.value, "暂不可用");
    EXPECT_EQ(reachability.summary.view().find("无法连接"), std::string::npos) << reachability.summary;
    for (const DiagnosticCheckItem& i : result.report.items) {
      EXPECT_NE(i.evidence, DiagnosticEvidence::confirmed) << i.id;
    }
    EXPECT_NE(result.report.verdictTitle, "破案！存在降智实锤");
    EXPECT_EQ(result.report.exportText().find("[实锤]"), std::string::npos);
    const auto requests = server.requests();
    for (std::size_t i = asked; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].path.find("/cdn-cgi/trace"), std::string::npos) << requests[i].path;
    }

    // The same vendor with its last trace origin set to a server that says no (a vendor that
    // names no trace origin has none to set).
    if (row.traceEndpoints.empty()) continue;
    endpoints.set(std::string(row.traceEndpoints.back().text()), server.url("/refused"));
    const auto failed = runFor(row.vendor, Date::now());
    EXPECT_EQ(item(failed, "net.reachability").evidence, DiagnosticEvidence::confirmed);
    EXPECT_EQ(failed.report.verdictTitle, "破案！存在降智实锤");
    endpoints.set(std::string(row.traceEndpoints.back().text()), "");
  }
}

}  // namespace
}  // namespace meterly
