// The trace reader, the IP mask and the network items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnosis/DiagnosisChecks.h"

namespace meterly {
namespace {

using namespace DegradationDiagnostics;
using S = DiagnosticSeverity;
using E = DiagnosticEvidence;

// Keys and values are trimmed, loc and colo uppercased and warp lowercased. A negative latency is
// clamped to 0. Lines with an empty key or an empty value are skipped without failing the parse.
TEST(CloudflareTrace, ReadsKeyValueLines) {
  const auto trace = parseCloudflareTrace(
      "fl=29f\r\nh=chatgpt.com\r\n ip = 203.0.113.7 \r\nts=1700000000.1\r\nvisit_scheme=https\r\n"
      "uag=Meterly\r\ncolo=nrt\r\nhttp=http/2\r\nloc=jp\r\ntls=TLSv1.3\r\nwarp=On\r\n"
      "=orphan\r\nkey=\r\nsni=a=b\r\n",
      -5);
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->ip, "203.0.113.7");
  EXPECT_EQ(trace->loc, "JP");
  EXPECT_EQ(trace->colo, "NRT");
  EXPECT_EQ(trace->warp, "on");
  EXPECT_EQ(trace->tls, "TLSv1.3");
  EXPECT_EQ(trace->httpVersion, "http/2");
  EXPECT_EQ(trace->latencyMs, 0);

  // U+2028 and a vertical tab both end a line, and the second ip line replaces the first.
  const auto later = parseCloudflareTrace("ip=1.1.1.1\u2028ip=2.2.2.2\vloc=us", 42);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->ip, "2.2.2.2");  // a later line wins
  EXPECT_EQ(later->loc, "US");
  EXPECT_EQ(later->latencyMs, 42);

  // Every rejected body lacks a usable lowercase ip key. Keys are case-sensitive, so "IP=" does
  // not count.
  for (const char* body :
       {"", "<html>blocked</html>", "loc=US\ncolo=SJC", "ip=\nloc=US", "IP=1.2.3.4"}) {
    EXPECT_EQ(parseCloudflareTrace(body, 10), std::nullopt) << body;
  }
}

// The egress IP is shown, stored and put into lookup paths: only an address literal is one.
TEST(CloudflareTrace, OnlyAnAddressLiteralIsAnEgressIP) {
  // IPv4, IPv6, IPv4-mapped IPv6 and the all-zero address all pass through unchanged.
  for (const char* ip : {"203.0.113.7", "2001:db8::5", "::ffff:192.0.2.1", "0.0.0.0"}) {
    const auto trace = parseCloudflareTrace(std::string("ip=") + ip + "\nloc=jp", 1);
    ASSERT_TRUE(trace) << ip;
    EXPECT_EQ(trace->ip, ip);
  }
  // Hex, short-form, five-part and leading-zero IPv4 are rejected. So are CIDR suffixes, brackets,
  // zone suffixes, names, trailing words and a million-digit run. Each one drops the whole trace,
  // not just the ip field.
  for (const std::string& ip : std::vector<std::string>{"../../admin", "0x7f.1", "127.1", "1.2.3.4.5", "01.2.3.4",
                               "1.2.3.4/24", "[::1]", "fe80::1%eth0", "localhost",
                               "203.0.113.7 extra", std::string(1'000'000, '1')}) {
    // The message is cut to 40 characters so the million-digit case stays readable.
    EXPECT_EQ(parseCloudflareTrace("ip=" + ip + "\nloc=jp\n", 1), std::nullopt)
        << ip.substr(0, 40);
  }

  // Every other value is a few characters; a long one is absent.
  const std::string longValue(maxObservationTextBytes + 1, 'A');
  // Each field one byte over maxObservationTextBytes becomes absent, while the trace itself and
  // its IP and latency remain.
  const auto trace = parseCloudflareTrace("ip=198.51.100.4\nloc=" + longValue + "\ncolo=" +
                                              longValue + "\nwarp=" + longValue + "\ntls=" +
                                              longValue + "\nhttp=" + longValue,
                                          1);
  ASSERT_TRUE(trace);
  EXPECT_EQ(*trace, (CloudflareTrace{"198.51.100.4", {}, {}, {}, {}, {}, 1}));
  const std::string longest(maxObservationTextBytes, 'a');
  // At exactly the limit the value is kept and still uppercased.
  EXPECT_EQ(parseCloudflareTrace("ip=198.51.100.4\nloc=" + longest, 1)->loc,
            std::string(maxObservationTextBytes, 'A'));
}

// IPv4 keeps the first two of exactly four octets after trimming. Any text with a colon keeps its
// first two colon-separated parts plus ":*": "::1" splits into "", "", "1" and gives "::*", and
// "1.2:3" gives "1.2:3:*". Anything else comes back unchanged.
TEST(MaskIP, KeepsTheNetworkPart) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"203.0.113.7", "203.0.*.*"},
      {" 10.1.2.3\n", "10.1.*.*"},
      {"2001:db8::1", "2001:db8:*"},
      {"::1", "::*"},
      {"1.2.3", "1.2.3"},
      {"1.2.3.4.5", "1.2.3.4.5"},
      {"1.2:3", "1.2:3:*"},
      {"", ""},
      {"localhost", "localhost"},
  };
  for (const auto& [ip, masked] : cases) EXPECT_EQ(maskIP(ip), masked) << ip;
}

// A probe result for chatgpt.com carrying the given trace.
NetworkProbeResult withTrace(CloudflareTrace trace) {
  NetworkProbeResult result;
  result.targetHost = "chatgpt.com";
  result.trace = std::move(trace);
  return result;
}

// A fixed IP and edge colo, with loc passed through ShownText::clean; WARP defaults to "off" and
// latency to 120 ms.
CloudflareTrace trace(std::optional<std::string> loc, std::int64_t latency = 120,
                      std::optional<std::string> warp = "off") {
  CloudflareTrace t;
  t.ip = "203.0.113.7";
  t.loc = ShownText::clean(std::move(loc));
  t.colo = ShownText::literal("NRT");
  t.warp = std::move(warp);
  t.latencyMs = latency;
  return t;
}

// With no trace only the reachability item is produced, whatever the drift status. Its summary
// quotes the error message, or a generic network fallback when there is none.
TEST(NetworkChecks, WithoutTraceOnlyReachability) {
  NetworkProbeResult result;
  result.targetHost = "chatgpt.com";
  result.errorMessage = "HTTP 403";
  const auto items = evaluateNetworkChecks(
      Vendor::gpt, result, IPDriftStatus::drifting("30 分钟内已切换 3 个不同出口 IP"));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "net.reachability");
  EXPECT_EQ(items[0].severity, S::danger);
  EXPECT_EQ(items[0].value, "连接失败");
  EXPECT_EQ(items[0].summary, "无法连接 chatgpt.com（HTTP 403）");

  result.errorMessage.reset();
  EXPECT_EQ(evaluateNetworkChecks(Vendor::gpt, result, IPDriftStatus::stable(false))[0].summary,
            "无法连接 chatgpt.com（网络异常）");
}

// Without a trace origin nothing was asked: the item says so, as a note, for every vendor.
TEST(NetworkChecks, NothingAskedIsNotAvailable) {
  // With traceAsked false the item is an info note naming the vendor. It carries no
  // connection-failure wording and no advice, and drift is again ignored.
  for (Vendor vendor : allCases<Vendor>()) {
    SCOPED_TRACE(std::string(rawValue(vendor)));
    NetworkProbeResult result;
    result.traceAsked = false;
    const auto items =
        evaluateNetworkChecks(vendor, result, IPDriftStatus::drifting("30 分钟内已切换 3 个 IP"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "net.reachability");
    EXPECT_EQ(items[0].severity, S::info);
    EXPECT_EQ(items[0].evidence, E::note);
    EXPECT_EQ(items[0].value, "暂不可用");
    EXPECT_NE(items[0].summary.view().find(title(vendor)), std::string::npos) << items[0].summary;
    EXPECT_EQ(items[0].summary.view().find("无法连接"), std::string::npos) << items[0].summary;
    EXPECT_FALSE(items[0].advice);
  }
}

// A traced result yields three items: region, purity and drift. A restricted region outranks WARP,
// and "plus" counts as WARP. A missing loc is shown as unknown, not restricted. 1799 ms passes but
// 1800 ms warns. A 2500 ms extra check warns even at 200 ms and is appended to the summary.
TEST(NetworkChecks, RegionRules) {
  struct Case {
    const char* name;
    CloudflareTrace trace;
    std::optional<std::int64_t> extra;
    const char* title;
    S severity;
    std::string value;
    std::string summary;
  };
  const std::vector<Case> cases{
      {"restricted wins over WARP",
       trace("HK", 120, "on"),
       {},
       "出口地区合规性",
       S::danger,
       "HK · 中国香港",
       "发往 chatgpt.com 的流量出口位于受限地区（中国香港 / 节点 "
       "NRT），极易触发隐性降级路由、高风控或封禁。"},
      {"WARP plus",
       trace("US", 120, "plus"),
       {},
       "出口地区与路由",
       S::warning,
       "US · WARP",
       "当前经 Cloudflare WARP 出口（US / 节点 NRT / 120ms），万人共享出口易触发高难度风控校验。"},
      {"no loc is unknown, not restricted",
       trace(std::nullopt, 1799),
       {},
       "出口地区与延迟",
       S::pass,
       "未知 · 1799ms",
       "目标 chatgpt.com 经 未知（边缘 NRT，IP 203.0.*.*）直达，延迟 1799ms。"},
      {"1800 ms is slow",
       trace("JP", 1800),
       {},
       "出口地区与延迟",
       S::warning,
       "JP · 1800ms",
       "目标 chatgpt.com 经 JP（边缘 NRT，IP 203.0.*.*）直达，延迟 1800ms。"},
      {"slow Google check", trace("JP", 200), 2500, "出口地区与延迟", S::warning, "JP · 200ms",
       "目标 chatgpt.com 经 JP（边缘 NRT，IP 203.0.*.*）直达，延迟 200ms，Google 连通 2500ms。"},
  };
  for (const Case& c : cases) {
    NetworkProbeResult result = withTrace(c.trace);
    result.extraLatencyMs = c.extra;
    const auto items = evaluateNetworkChecks(Vendor::gpt, result, IPDriftStatus::stable(false));
    ASSERT_EQ(items.size(), 3u) << c.name;
    EXPECT_EQ(items[0].id, "net.region");
    EXPECT_EQ(items[0].title, c.title) << c.name;
    EXPECT_EQ(items[0].severity, c.severity) << c.name;
    EXPECT_EQ(items[0].value, c.value) << c.name;
    EXPECT_EQ(items[0].summary, c.summary) << c.name;
    // Advice is present exactly when the region item does not pass.
    EXPECT_EQ(items[0].advice.has_value(), c.severity != S::pass) << c.name;
  }
}

// A residential record with an ASN and org, which the lambda then alters for one case.
IPIntelligence intel(std::function<void(IPIntelligence&)> change) {
  IPIntelligence value;
  value.ip = "203.0.113.7";
  value.asn = 2516;
  value.org = "KDDI";
  value.purity = IPPurity::residential();
  change(value);
  return value;
}

// No answer gives an info item with the masked IP. A score of 69 warns and 70 is danger. A score
// of 34 with residential purity passes, with sources joined by "+". VPN or proxy flags are danger
// even without a score, and a missing ASN or operator shows a placeholder. Flags are listed as
// Tor, VPN with provider, relay, data centre. The vpn_likely verdict warns, and unknown purity is
// info showing the AS number.
TEST(NetworkChecks, PurityRules) {
  struct Case {
    const char* name;
    std::optional<IPIntelligence> intel;
    S severity;
    std::string value;
    std::string summary;
  };
  const std::vector<Case> cases{
      {"no answer", std::nullopt, S::info, "暂不可用",
       "公共 IP 风控库暂未返回 203.0.*.* 的详情，不影响其余排查项。"},
      {"risk 69 is suspicious", intel([](auto& i) { i.riskScore = 69; }), S::warning, "风险 69/100",
       "检出 风险偏高（AS2516 · KDDI），机房或共享节点更容易触发风控降权或 PoW 校验。"},
      {"risk 70 is dangerous", intel([](auto& i) { i.riskScore = 70; }), S::danger, "高危 70/100",
       "风控库检出高危出口特征：高风险代理出口（AS2516 · KDDI），极易触发 OpenAI / Anthropic "
       "隐性风控降权或强验证。"},
      {"risk 34 residential", intel([](auto& i) {
         i.riskScore = 34;
         i.sources = {"iplogs", "ipquery"};
       }),
       S::pass, "干净 34/100",
       "未命中 VPN/代理/机房黑名单（AS2516 · KDDI）（iplogs+ipquery），出口纯净度良好。"},
      {"VPN and proxy", intel([](auto& i) {
         i.isVPN = true;
         i.isProxy = true;
         i.asn.reset();
         i.org.reset();
         i.isp = "Example ISP";
       }),
       S::danger, "高危代理",
       "风控库检出高危出口特征：VPN 节点 / 公共代理（未知 ASN · Example ISP），极易触发 OpenAI / "
       "Anthropic 隐性风控降权或强验证。"},
      {"data-centre label", intel([](auto& i) { i.purity = IPPurity::datacenter("Hetzner 机房"); }),
       S::warning, "Hetzner 机房",
       "检出 Hetzner 机房（AS2516 · KDDI），机房或共享节点更容易触发风控降权或 PoW 校验。"},
      {"flags in order", intel([](auto& i) {
         i.isTor = true;
         i.isVPN = true;
         i.vpnProvider = "Mullvad";
         i.isRelay = true;
         i.isDatacenter = true;
         i.org.reset();
         i.isp.reset();
       }),
       S::danger, "高危代理",
       "风控库检出高危出口特征：Tor 匿名出口 / VPN（Mullvad） / 隐私中继 / 数据中心 IP（AS2516 · "
       "未知运营商），极易触发 OpenAI / Anthropic 隐性风控降权或强验证。"},
      {"verdict vpn_likely", intel([](auto& i) { i.verdict = "vpn_likely"; }), S::warning,
       "机房 IP", "检出 风险偏高（AS2516 · KDDI），机房或共享节点更容易触发风控降权或 PoW 校验。"},
      {"unknown purity", intel([](auto& i) {
         i.purity = IPPurity::unknown();
         i.sources = {"ipquery"};
       }),
       S::info, "AS2516", "暂无法完整识别该出口 IP 的运营商属性（203.0.*.*）（ipquery）。"},
  };
  for (const Case& c : cases) {
    NetworkProbeResult result = withTrace(trace("JP"));
    result.intel = c.intel;
    // The purity item is second; the stable drift status leaves it unaffected.
    const auto items = evaluateNetworkChecks(Vendor::gpt, result, IPDriftStatus::stable(true));
    EXPECT_EQ(items[1].id, "net.purity");
    EXPECT_EQ(items[1].title, "IP 风险与滥用分");
    EXPECT_EQ(items[1].severity, c.severity) << c.name;
    EXPECT_EQ(items[1].value, c.value) << c.name;
    EXPECT_EQ(items[1].summary, c.summary) << c.name;
  }
}

// A switch warns as suspected, and drift is confirmed danger with a Claude-specific suffix. A
// stable IP passes with the masked address. stable(false) is the first baseline, an info note
// naming loc and the masked IP.
TEST(NetworkChecks, DriftRules) {
  struct Case {
    IPDriftStatus drift;
    S severity;
    E evidence;
    std::string value;
    std::string summary;
  };
  const std::vector<Case> cases{
      {IPDriftStatus::switched("近 2 小时内出口 IP 发生过切换（2 个节点）"), S::warning,
       E::suspected, "发生切换", "近 2 小时内出口 IP 发生过切换（2 个节点）"},
      {IPDriftStatus::drifting("30 分钟内跨地区漂移（JP → US）"), S::danger, E::confirmed,
       "高频漂移",
       "30 分钟内跨地区漂移（JP → US），短时间多国/多 IP 跳变是触发 Claude "
       "隐性风控与降智的高危诱因。"},
      {IPDriftStatus::stable(true), S::pass, E::normal, "节点固定",
       "近期出口 IP 保持稳定（203.0.*.*），无频繁漂移现象。"},
      {IPDriftStatus::stable(false), S::info, E::note, "已建立基线",
       "首次记录当前出口基线（JP · 203.0.*.*），下次体检起自动监测 IP 漂移。"},
  };
  for (const Case& c : cases) {
    const auto items = evaluateNetworkChecks(Vendor::claude, withTrace(trace("JP")), c.drift);
    EXPECT_EQ(items[2].id, "net.drift");
    EXPECT_EQ(items[2].severity, c.severity) << c.value;
    EXPECT_EQ(items[2].evidence, c.evidence) << c.value;
    EXPECT_EQ(items[2].value, c.value);
    EXPECT_EQ(items[2].summary, c.summary);
  }
}

}  // namespace
}  // namespace meterly
