/*
 * Turns a network probe result into the network check items of a diagnosis: one reachability item
 * when there is no trace, otherwise a region item, an IP-purity item and a drift item, in that
 * order. Each item builder takes the first matching case from most to least severe and composes
 * its texts only from literals and pieces of shown text. restrictedRegions and maskIP are shared
 * helpers; the items built here show the egress address only through maskIP, which keeps its first
 * two parts.
 */
#include <algorithm>

#include "base/Whitespace.h"
#include "core/diagnosis/DiagnosisChecks.h"
#include "core/diagnosis/DiagnosisText.h"

namespace meterly::DegradationDiagnostics {
namespace {

// Milliseconds, applied both to the trace latency and to the extra latency; exactly 1800 already
// counts as slow.
constexpr std::int64_t kSlowMs = 1800;

using DiagnosisText::figure;
using DiagnosisText::piece;

// With keepEmpty false, "1..2" gives ["1","2"]; with true it gives ["1","","2"]. An empty text
// gives [] or [""].
std::vector<std::string> split(std::string_view text, char separator, bool keepEmpty) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    const std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (keepEmpty || !piece.empty()) pieces.emplace_back(piece);
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

DiagnosticCheckItem regionItem(const NetworkProbeResult& network, const CloudflareTrace& trace) {
  const ItemText host = piece(network.targetHost);
  const ShownText loc = trace.loc.value_or(ShownText::literal("未知"));
  const ShownText colo = trace.colo.value_or(ShownText::literal("-"));
  const ItemText latency = figure(trace.latencyMs) + "ms";

  const auto& regions = restrictedRegions();
  // The region lookup comes first, so a restricted country is danger even over WARP or at low
  // latency.
  if (const auto it = regions.find(loc.view()); it != regions.end()) {
    const ItemText region = piece(it->second);
    return checkItem(DiagnosticCategory::network, 
        "net.region", "出口地区合规性", DiagnosticSeverity::danger, DiagnosticEvidence::confirmed,
        ItemText(loc) + " · " + region,
        ItemText("发往 ") + host + " 的流量出口位于受限地区（" + region + " / 节点 " + colo +
            "），极易触发隐性降级路由、高风控或封禁。",
        ItemText("在代理工具中将 ") + host + " 强制分流至美、日、新、英等官方支持地区的固定节点。");
  }
  // Only "on" and "plus" count as WARP; any other value falls through to the latency check.
  if (trace.warp == "on" || trace.warp == "plus") {
    return checkItem(DiagnosticCategory::network, "net.region", "出口地区与路由", DiagnosticSeverity::warning,
                       DiagnosticEvidence::suspected, ItemText(loc) + " · WARP",
                       ItemText("当前经 Cloudflare WARP 出口（") + loc + " / 节点 " + colo +
                           " / " + latency + "），万人共享出口易触发高难度风控校验。",
                       "如频繁遇到降智或验证码，建议切换独享/低拥挤度固定节点。");
  }
  // Either latency at or above 1800 ms makes a warning; for example a trace of 300 ms with 2000 ms
  // extra is slow.
  const bool slow =
      trace.latencyMs >= kSlowMs || (network.extraLatencyMs && *network.extraLatencyMs >= kSlowMs);
  // Empty when no extra latency was measured, so the summary then ends right after the trace
  // latency.
  const ItemText google =
      network.extraLatencyMs ? ItemText("，Google 连通 ") + figure(*network.extraLatencyMs) + "ms"
                             : ItemText();
  ItemText summary = ItemText("目标 ") + host + " 经 " + loc + "（边缘 " + colo + "，IP " +
                       piece(maskIP(trace.ip)) + "）直达，延迟 " + latency + google + "。";
  if (slow) {
    return checkItem(DiagnosticCategory::network, "net.region", "出口地区与延迟", DiagnosticSeverity::warning,
                       DiagnosticEvidence::suspected, ItemText(loc) + " · " + latency,
                       std::move(summary),
                       "网络延迟偏高，易导致流式截断或中断重试，建议换延迟更低的节点。");
  }
  return checkItem(DiagnosticCategory::network, "net.region", "出口地区与延迟", DiagnosticSeverity::pass,
                     DiagnosticEvidence::normal, ItemText(loc) + " · " + latency,
                     std::move(summary));
}

DiagnosticCheckItem purityItem(const NetworkProbeResult& network, const CloudflareTrace& trace) {
  const std::string id = "net.purity";
  const ItemText title = "IP 风险与滥用分";
  const ItemText maskedIP = piece(maskIP(trace.ip));
  // Without intelligence the item is informational only, with the error in brackets when there is
  // one.
  if (!network.intel) {
    const ItemText why =
        network.intelError ? ItemText("（") + piece(*network.intelError) + "）" : ItemText();
    return checkItem(DiagnosticCategory::network, id, title, DiagnosticSeverity::info, DiagnosticEvidence::note, "暂不可用",
                       ItemText("公共 IP 风控库暂未返回 ") + maskedIP + " 的详情" + why +
                           "，不影响其余排查项。");
  }
  const IPIntelligence& intel = *network.intel;
  const ItemText asnText = intel.asn ? ItemText("AS") + figure(*intel.asn) : "未知 ASN";
  // org is preferred over isp, then the fixed unknown-operator text.
  const ItemText operatorText =
      intel.org ? piece(*intel.org) : intel.isp ? piece(*intel.isp) : "未知运营商";
  const ItemText sourcesText =
      intel.sources.empty()
          ? ItemText()
          : ItemText("（") + piece(DiagnosisText::joined(intel.sources, "+")) + "）";
  const ItemText networkText = ItemText("（") + asnText + " · " + operatorText + "）";

  std::vector<ShownText> flags;
  if (intel.isTor) flags.push_back(ShownText::literal("Tor 匿名出口"));
  if (intel.isVPN) {
    flags.push_back(intel.vpnProvider ? ShownText::clean("VPN（" + *intel.vpnProvider + "）")
                                      : ShownText::literal("VPN 节点"));
  }
  if (intel.isProxy) flags.push_back(ShownText::literal("公共代理"));
  if (intel.isRelay) flags.push_back(ShownText::literal("隐私中继"));
  // A labelled datacenter purity takes the place of the generic data-centre flag, so at most one
  // of the two appears.
  if (intel.purity.isDatacenter()) {
    flags.push_back(ShownText::clean(intel.purity.label));
  } else if (intel.isDatacenter) {
    flags.push_back(ShownText::literal("数据中心 IP"));
  }
  const auto risk = intel.riskScore;
  const std::string verdict = intel.verdict.value_or("");
  // Danger needs Tor, a risk of 70 or more, the vpn_detected verdict, or VPN and proxy together.
  // Example: risk 50 with VPN alone is not dangerous, but is suspicious because the VPN flag is
  // set.
  const bool dangerous = intel.isTor || (risk && *risk >= 70) || verdict == "vpn_detected" ||
                         (intel.isVPN && intel.isProxy);
  // Any flag makes the address at least suspicious, as does a risk of 35 or more or a vpn_likely
  // or suspicious verdict.
  const bool suspicious =
      !flags.empty() || (risk && *risk >= 35) || verdict == "vpn_likely" || verdict == "suspicious";
  // Called only where `risk` is present.
  const auto riskText = [&] { return figure(*risk) + "/100"; };

  if (dangerous) {
    return checkItem(DiagnosticCategory::network, 
        id, title, DiagnosticSeverity::danger, DiagnosticEvidence::confirmed,
        risk ? ItemText("高危 ") + riskText() : "高危代理",
        ItemText("风控库检出高危出口特征：") +
            (flags.empty() ? ItemText("高风险代理出口") : ItemText::list(flags, " / ")) +
            networkText + sourcesText + "，极易触发 OpenAI / Anthropic 隐性风控降权或强验证。",
        "强烈建议立刻切换独享住宅/低风险家宽节点，避免共享万人骑代理。");
  }
  if (suspicious) {
    // The risk when present, else the first flag, else the fixed data-centre text, which is
    // reached when only the verdict made it suspicious.
    ItemText value = risk ? ItemText("风险 ") + riskText()
                            : (flags.empty() ? ItemText("机房 IP") : ItemText(flags.front()));
    return checkItem(DiagnosticCategory::network, 
        id, title, DiagnosticSeverity::warning, DiagnosticEvidence::suspected, std::move(value),
        ItemText("检出 ") +
            (flags.empty() ? ItemText("风险偏高") : ItemText::list(flags, " / ")) +
            networkText + sourcesText + "，机房或共享节点更容易触发风控降权或 PoW 校验。",
        "若近期体感明显变傻，优先更换冷门/住宅家宽节点测试对比。");
  }
  // Residential is a pass only when nothing above matched; an unknown or unlabelled purity with no
  // flags falls to the closing info item.
  if (intel.purity.kind == IPPurity::Kind::residential) {
    return checkItem(DiagnosticCategory::network, 
        id, title, DiagnosticSeverity::pass, DiagnosticEvidence::normal,
        risk ? ItemText("干净 ") + riskText() : "常规 ISP",
        ItemText("未命中 VPN/代理/机房黑名单") + networkText + sourcesText + "，出口纯净度良好。");
  }
  return checkItem(DiagnosticCategory::network, 
      id, title, DiagnosticSeverity::info, DiagnosticEvidence::note, risk ? riskText() : asnText,
      ItemText("暂无法完整识别该出口 IP 的运营商属性（") + maskedIP + "）" + sourcesText + "。");
}

DiagnosticCheckItem driftItem(Vendor vendor, const CloudflareTrace& trace,
                              const IPDriftStatus& drift) {
  const std::string id = "net.drift";
  const ItemText heading = "出口节点稳定性";
  // switched and drifting report the drift detail; stable continues below.
  switch (drift.kind) {
    case IPDriftStatus::Kind::switched:
      return checkItem(DiagnosticCategory::network, id, heading, DiagnosticSeverity::warning, DiagnosticEvidence::suspected,
                         "发生切换", piece(drift.detail),
                         "建议保持固定出口节点，避免会话中途切换地区。");
    case IPDriftStatus::Kind::drifting:
      return checkItem(DiagnosticCategory::network, id, heading, DiagnosticSeverity::danger, DiagnosticEvidence::confirmed,
                         "高频漂移",
                         piece(drift.detail) + "，短时间多国/多 IP 跳变是触发 " +
                             piece(title(vendor)) + " 隐性风控与降智的高危诱因。",
                         "请关闭代理工具的自动测速/负载均衡，改为手动锁定单个固定节点。");
    case IPDriftStatus::Kind::stable:
      break;
  }
  // hasHistory separates a confirmed stable address from a first run, which only records a
  // baseline.
  if (drift.hasHistory) {
    return checkItem(DiagnosticCategory::network, id, heading, DiagnosticSeverity::pass, DiagnosticEvidence::normal,
                       "节点固定",
                       ItemText("近期出口 IP 保持稳定（") + piece(maskIP(trace.ip)) +
                           "），无频繁漂移现象。");
  }
  return checkItem(DiagnosticCategory::network, id, heading, DiagnosticSeverity::info, DiagnosticEvidence::note, "已建立基线",
                     ItemText("首次记录当前出口基线（") +
                         trace.loc.value_or(ShownText::literal("未知")) + " · " +
                         piece(maskIP(trace.ip)) + "），下次体检起自动监测 IP 漂移。");
}

}  // namespace

// Keys are two-letter country codes compared with the trace's loc; std::less<> lets a string_view
// be looked up without building a string.
const std::map<std::string, std::string, std::less<>>& restrictedRegions() {
  static const std::map<std::string, std::string, std::less<>> table{
      {"CN", "中国大陆"}, {"HK", "中国香港"}, {"MO", "中国澳门"},
      {"RU", "俄罗斯"},   {"BY", "白俄罗斯"}, {"IR", "伊朗"},
      {"KP", "朝鲜"},     {"SY", "叙利亚"},   {"CU", "古巴"},
  };
  return table;
}

std::string maskIP(std::string_view ip) {
  const std::string trimmed = trimWhitespace(ip);
  if (trimmed.find('.') != std::string::npos) {
    const auto pieces = split(trimmed, '.', false);
    if (pieces.size() == 4) return pieces[0] + "." + pieces[1] + ".*.*";
  }
  if (trimmed.find(':') != std::string::npos) {
    // Empty groups are kept, so "::1" splits into three parts and gives "::*".
    const auto pieces = split(trimmed, ':', true);
    if (pieces.size() >= 2) return pieces[0] + ":" + pieces[1] + ":*";
  }
  return trimmed;
}

std::vector<DiagnosticCheckItem> evaluateNetworkChecks(Vendor vendor,
                                                       const NetworkProbeResult& network,
                                                       const IPDriftStatus& ipDrift) {
  // No trace and none asked for means no probe node was set, as opposed to a failed connection.
  if (!network.trace && !network.traceAsked) {
    // Nothing was asked: no evidence either way, and the other checks stand on their own.
    return {checkItem(DiagnosticCategory::network, "net.reachability", "目标边缘连通性", DiagnosticSeverity::info,
                        DiagnosticEvidence::note, "暂不可用",
                        ItemText("未设置 ") + piece(title(vendor)) +
                            " 的出口检测节点，本次不检测出口地区与延迟，不影响其余排查项。")};
  }
  // A trace was asked for but none came back: the connection failed, reported as danger with its
  // error message or a generic text.
  if (!network.trace) {
    return {checkItem(DiagnosticCategory::network, 
        "net.reachability", "目标边缘连通性", DiagnosticSeverity::danger,
        DiagnosticEvidence::confirmed, "连接失败",
        ItemText("无法连接 ") + piece(network.targetHost) + "（" +
            (network.errorMessage ? piece(*network.errorMessage) : ItemText("网络异常")) + "）",
        "请检查系统代理或节点连通性，断流重连常导致上下文丢失与降智体感。")};
  }
  const CloudflareTrace& trace = *network.trace;
  // With a trace, all three items are built from the same trace.
  return {regionItem(network, trace), purityItem(network, trace),
          driftItem(vendor, trace, ipDrift)};
}

}  // namespace meterly::DegradationDiagnostics
