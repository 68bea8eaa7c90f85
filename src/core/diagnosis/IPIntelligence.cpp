/*
 * Builds IPIntelligence records for an egress address from the JSON of several IP lookup services,
 * and classifies how clean the address is. Each parser reads one service's layout, tags its
 * source, and derives purity through classifyIPPurity. That function checks a table of autonomous
 * system numbers before a keyword list over the organisation and ISP texts, and flags a service
 * reports can override a residential result. mergeIPIntelligence then combines two records,
 * preferring the first one's texts and taking the riskier side for scores and flags.
 */
#include "core/diagnosis/IPIntelligence.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "base/Ascii.h"
#include "base/Utf8.h"
#include "base/Whitespace.h"
#include "core/diagnosis/DiagnosisText.h"
#include "base/IcuLibrary.h"

namespace meterly::DegradationDiagnostics {
namespace {

// A number found here maps straight to its label and wins over any keyword match; the table is
// built once on first use.
const std::unordered_map<std::int64_t, std::string_view>& datacenterASNs() {
  static const std::unordered_map<std::int64_t, std::string_view> table{
      {16509, "AWS 云主机"},     {14618, "AWS 云主机"},      {15169, "Google 机房"},
      {396982, "Google Cloud"},  {8075, "Azure 云主机"},     {14061, "DigitalOcean"},
      {20473, "Vultr / Choopa"}, {63949, "Linode / Akamai"}, {24940, "Hetzner 机房"},
      {16276, "OVH 机房"},       {31898, "Oracle Cloud"},    {45102, "阿里云"},
      {132203, "腾讯云"},        {13335, "Cloudflare"},      {9009, "M247 机房"},
      {212238, "Datacamp 机房"}, {60781, "LeaseWeb 机房"},   {21859, "Zenlayer 机房"},
      {906, "DMIT 机房"},        {25820, "Bandwagon / IT7"},
  };
  return table;
}

// Walked in order: the first keyword found in the text decides.
constexpr std::array<std::pair<std::string_view, std::string_view>, 49> kDatacenterKeywords{{
    {"amazon", "AWS 云主机"},
    {"aws", "AWS 云主机"},
    {"google cloud", "Google Cloud"},
    {"google llc", "Google 机房"},
    {"microsoft", "Azure 云主机"},
    {"azure", "Azure 云主机"},
    {"digitalocean", "DigitalOcean"},
    {"vultr", "Vultr / Choopa"},
    {"choopa", "Vultr / Choopa"},
    {"the constant company", "Vultr 机房"},
    {"linode", "Linode / Akamai"},
    {"akamai connected cloud", "Akamai 云主机"},
    {"hetzner", "Hetzner 机房"},
    {"ovh", "OVH 机房"},
    {"oracle", "Oracle Cloud"},
    {"alibaba", "阿里云"},
    {"aliyun", "阿里云"},
    {"tencent", "腾讯云"},
    {"huawei cloud", "华为云"},
    {"cloudflare", "Cloudflare 代理"},
    {"m247", "M247 VPN 机房"},
    {"datacamp", "Datacamp 机房"},
    {"leaseweb", "LeaseWeb 机房"},
    {"psychz", "Psychz 机房"},
    {"zenlayer", "Zenlayer 机房"},
    {"dmit", "DMIT 机房"},
    {"it7", "Bandwagon / IT7"},
    {"bandwagon", "Bandwagon 机房"},
    {"contabo", "Contabo 机房"},
    {"racknerd", "RackNerd 机房"},
    {"hostinger", "Hostinger 机房"},
    {"buyvm", "BuyVM 机房"},
    {"frantech", "FranTech 机房"},
    {"colocrossing", "ColoCrossing 机房"},
    {"kamatera", "Kamatera 云主机"},
    {"upcloud", "UpCloud 云主机"},
    {"scaleway", "Scaleway 云主机"},
    {"packet", "Equinix Metal"},
    {"equinix", "Equinix 机房"},
    {"tzulo", "Tzulo VPN 机房"},
    {"packethub", "PacketHub VPN"},
    {"data center", "数据中心 IP"},
    {"datacenter", "数据中心 IP"},
    {"hosting", "托管机房 IP"},
    {"cloud", "云主机 IP"},
    {"vps", "VPS 机房 IP"},
    {"server", "服务器机房 IP"},
    {"vpn", "VPN 节点 IP"},
    {"proxy", "公共代理 IP"},
}};

// kHostingLabel marks an address flagged by the primary service; kDatacenterLabel marks one
// flagged by the secondary service or only by the merged flags.
constexpr std::string_view kHostingLabel = "托管机房 IP";
constexpr std::string_view kDatacenterLabel = "数据中心 IP";

// A text that is empty after trimming counts as missing.
std::optional<std::string> trimmedText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trimWhitespace(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Upper-cases ASCII only and does not trim; an empty text counts as missing.
std::optional<std::string> upperText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string upper = asciiUppercased(*text);
  if (upper.empty()) return std::nullopt;
  return upper;
}

// A null object or an absent flag reads as false.
bool flagOf(const Json* object, std::string_view key) {
  return object != nullptr && flag(*object, key).value_or(false);
}

// A score from 0 to 100 rounded half away from zero; the clamp comes first so that no value is
// too large to convert.
std::int64_t clampedScore(double value) {
  return DiagnosisText::rounded(std::clamp(value, 0.0, 100.0));
}

// The class from the tables, replaced by `label` when a service flagged the address itself.
IPPurity purityWithFlag(std::optional<std::int64_t> asn, const std::optional<std::string>& org,
                        const std::optional<std::string>& isp, bool flagged,
                        std::string_view label) {
  IPPurity purity = classifyIPPurity(asn, org, isp);
  if (flagged && !purity.isDatacenter()) purity = IPPurity::datacenter(std::string(label));
  return purity;
}

// from_chars rejects a leading plus, so one is stripped here; "+-5" is refused because from_chars
// would then read it as -5. Trailing characters, an empty text and overflow all give no value,
// e.g. "42x" or "+".
std::optional<std::int64_t> wholeInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

IPPurity classifyIPPurity(std::optional<std::int64_t> asn, const std::optional<std::string>& org,
                          const std::optional<std::string>& isp) {
  if (asn) {
    const auto& table = datacenterASNs();
    if (const auto it = table.find(*asn); it != table.end()) {
      return IPPurity::datacenter(std::string(it->second));
    }
  }
  // Keywords are matched as lowercase substrings of org and ISP joined by a space; text matching
  // none of them is residential.
  const std::string text = asciiLowercased(org.value_or("") + " " + isp.value_or(""));
  if (isBlank(text)) return IPPurity::unknown();
  for (const auto& [keyword, label] : kDatacenterKeywords) {
    if (text.find(keyword) != std::string::npos) return IPPurity::datacenter(std::string(label));
  }
  return IPPurity::residential();
}

std::optional<std::int64_t> parseASNNumber(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string upper = asciiUppercased(trimWhitespace(*text));
  // Text without the "AS" prefix must be a whole integer as it stands, e.g. "123"; trimming and
  // upper-casing come first, so " as123 " is read as "AS123".
  if (!upper.starts_with("AS")) return upper.empty() ? std::nullopt : wholeInteger(upper);

  // The leading run of characters that count as numbers; a run that holds other numerals than
  // ASCII digits is not a base-10 integer.
  std::string digits;
  for (std::size_t i = 2; i < upper.size();) {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(upper, i, c);
    // An undecodable byte ends the run like any other non-digit.
    if (length == 0) break;
    if (c >= '0' && c <= '9') {
      digits += static_cast<char>(c);
    } else {
      // Without ICU no other numerals are known.
      const IcuLibrary* icu = icuLibrary();
      const int type =
          icu != nullptr ? icu->u_charType(static_cast<UChar32>(c)) : int{U_UNASSIGNED};
      // A numeral of another script right after the ASCII digits, such as an Arabic-Indic digit,
      // rejects the whole text instead of being cut off; any other character just ends the number,
      // so "AS123 Org" gives 123.
      if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) {
        return std::nullopt;
      }
      break;
    }
    i += length;
  }
  // A bare "AS", or "AS" followed by a letter, has no digits and gives no number.
  if (digits.empty()) return std::nullopt;
  return wholeInteger(digits);
}

bool isIPAddress(std::string_view text) {
  // inet_pton reads up to the first NUL: one inside would let what follows it through.
  if (text.empty() || text.size() > 64 || text.find('\0') != std::string_view::npos) return false;
  const std::string address(text);
  // 16 bytes hold an IPv6 address, the larger of the two forms; only the return value is used.
  unsigned char buffer[16];
  return inet_pton(AF_INET, address.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, address.c_str(), buffer) == 1;
}

std::optional<IPIntelligence> parsePrimaryIPRisk(const Json& object,
                                                 const std::string& fallbackIP) {
  if (!object.is_object()) return std::nullopt;
  const Json* infoObject = memberObject(object, "ip_info");
  // Without an "ip_info" object every lookup falls back to the top level, so infoFirst then reads
  // the same object twice.
  const Json& info = infoObject != nullptr ? *infoObject : object;
  const auto infoFirst = [&](std::string_view key) {
    if (auto text = shownStr(info, key)) return text;
    return shownStr(object, key);
  };

  IPIntelligence intel;
  intel.ip = textOr(infoFirst("ip"), fallbackIP);
  intel.asn = parseASNNumber(infoFirst("asn"));
  intel.org = trimmedText(infoFirst("org"));
  intel.isp = trimmedText(infoFirst("isp"));
  intel.countryCode = upperText(infoFirst("country_code"));
  intel.city = trimmedText(infoFirst("city"));
  if (auto verdict = shownStr(object, "verdict"); verdict && !verdict->empty()) {
    intel.verdict = asciiLowercased(*verdict);
  }
  if (auto score = num(object, "score")) {
    // Scores up to 1 are read as fractions: 0.42 becomes 42 and 1 becomes 100, while 1.5 stays 1.5
    // and rounds to 2; negatives end at 0 after the clamp.
    intel.riskScore = clampedScore(*score <= 1 ? *score * 100 : *score);
  }
  intel.isVPN = flagOf(&object, "is_vpn") || flagOf(&info, "is_vpn");
  intel.isProxy = flagOf(&object, "is_proxy") || flagOf(&info, "is_proxy");
  // Tor and relay flags are read only from the top level, VPN and proxy from either level.
  intel.isTor = flagOf(&object, "is_tor");
  intel.isRelay = flagOf(&object, "is_relay");
  const std::string type = asciiLowercased(textOr(shownStr(info, "type"), ""));
  // `type` comes from ip_info when present, else from the top-level object.
  intel.isDatacenter = flagOf(&object, "is_hosting") || type == "datacenter" || type == "hosting";
  intel.vpnProvider = trimmedText(shownStr(object, "vpn_provider"));
  intel.purity = purityWithFlag(intel.asn, intel.org, intel.isp, intel.isDatacenter, kHostingLabel);
  intel.sources = {"iplogs"};

  // A response carrying none of verdict, country or organisation is treated as no answer.
  if (!intel.verdict && !intel.countryCode && !intel.org) return std::nullopt;
  return intel;
}

std::optional<IPIntelligence> parseSecondaryIPRisk(const Json& object,
                                                   const std::string& fallbackIP) {
  if (!object.is_object()) return std::nullopt;
  const Json* isp = memberObject(object, "isp");
  const Json* location = memberObject(object, "location");
  const Json* risk = memberObject(object, "risk");
  // Either an "isp" or a "risk" object must exist; "location" alone is not enough.
  if (isp == nullptr && risk == nullptr) return std::nullopt;

  IPIntelligence intel;
  intel.ip = textOr(shownStr(object, "ip"), fallbackIP);
  if (isp != nullptr) {
    intel.asn = parseASNNumber(shownStr(*isp, "asn"));
    intel.org = trimmedText(shownStr(*isp, "org"));
    intel.isp = trimmedText(shownStr(*isp, "isp"));
  }
  if (location != nullptr) {
    intel.countryCode = upperText(shownStr(*location, "country_code"));
    intel.city = trimmedText(shownStr(*location, "city"));
  }
  if (risk != nullptr) {
    // This score is taken as already on the 0 to 100 scale and is only clamped and rounded, unlike
    // the primary one.
    if (auto score = num(*risk, "risk_score")) intel.riskScore = clampedScore(*score);
  }
  // flagOf turns a missing "risk" object into all flags false.
  intel.isVPN = flagOf(risk, "is_vpn");
  intel.isProxy = flagOf(risk, "is_proxy");
  intel.isTor = flagOf(risk, "is_tor");
  intel.isDatacenter = flagOf(risk, "is_datacenter");
  intel.purity =
      purityWithFlag(intel.asn, intel.org, intel.isp, intel.isDatacenter, kDatacenterLabel);
  intel.sources = {"ipquery"};
  return intel;
}

std::optional<IPIntelligence> parseFirstIPFallback(const Json& object,
                                                   const std::string& fallbackIP) {
  if (!object.is_object()) return std::nullopt;
  // Only an explicit false refuses the answer; a missing "success" is accepted.
  if (flag(object, "success") == false) return std::nullopt;
  IPIntelligence intel;
  intel.ip = textOr(shownStr(object, "ip"), fallbackIP);
  if (const Json* connection = memberObject(object, "connection")) {
    if (auto asn = num(*connection, "asn")) {
      // The number is truncated toward zero and saturated before the check, e.g. 123.9 gives 123;
      // zero or negative values leave the ASN unset.
      const std::int64_t whole = saturatingInt64(std::trunc(*asn));
      if (whole >= 1) intel.asn = whole;
    }
    intel.org = trimmedText(shownStr(*connection, "org"));
    intel.isp = trimmedText(shownStr(*connection, "isp"));
  }
  intel.countryCode = upperText(shownStr(object, "country_code"));
  intel.city = trimmedText(shownStr(object, "city"));
  // No service flags exist here, so purity comes from the tables alone.
  intel.purity = classifyIPPurity(intel.asn, intel.org, intel.isp);
  // Unlike the other parsers, this one returns a record for any object, even one with no fields.
  return intel;
}

std::optional<IPIntelligence> parseSecondIPFallback(const Json& object,
                                                    const std::string& fallbackIP) {
  if (!object.is_object()) return std::nullopt;
  IPIntelligence intel;
  intel.ip = textOr(shownStr(object, "ip"), fallbackIP);
  if (auto text = trimmedText(shownStr(object, "org"))) {
    intel.org = *text;
    // An org such as "AS123 Example Net" splits into ASN 123 and org "Example Net". "AS123" with
    // no space keeps the whole text as org. A first word like "ASN", which is not AS plus an
    // integer, leaves org as given and ASN unset.
    if (asciiUppercased(*text).starts_with("AS")) {
      const std::size_t space = text->find(' ');
      const std::string first = text->substr(0, space);
      if (auto asn =
              first.size() > 2 ? wholeInteger(std::string_view(first).substr(2)) : std::nullopt) {
        intel.asn = asn;
        if (space != std::string::npos) intel.org = trimWhitespace(text->substr(space + 1));
      }
    }
    // The service gives one name, used as both org and ISP.
    intel.isp = intel.org;
  }
  // The country code comes from "country" here, not "country_code".
  intel.countryCode = upperText(shownStr(object, "country"));
  intel.city = trimmedText(shownStr(object, "city"));
  intel.purity = classifyIPPurity(intel.asn, intel.org, intel.org);
  if (!intel.org && !intel.countryCode) return std::nullopt;
  return intel;
}

std::optional<IPIntelligence> mergeIPIntelligence(const std::optional<IPIntelligence>& a,
                                                  const std::optional<IPIntelligence>& b) {
  // With one side absent the other is returned unchanged, including its own purity and sources.
  if (!a) return b;
  if (!b) return a;
  IPIntelligence merged;
  // `a` wins every text field it has, the address included; `b` only fills gaps.
  merged.ip = a->ip;
  merged.countryCode = a->countryCode ? a->countryCode : b->countryCode;
  merged.city = a->city ? a->city : b->city;
  merged.asn = a->asn ? a->asn : b->asn;
  merged.org = a->org ? a->org : b->org;
  merged.isp = a->isp ? a->isp : b->isp;
  merged.verdict = a->verdict ? a->verdict : b->verdict;
  merged.vpnProvider = a->vpnProvider ? a->vpnProvider : b->vpnProvider;
  // The risk score is the larger of the two, e.g. 20 and 65 give 65; flags are or-ed.
  if (a->riskScore && b->riskScore) {
    merged.riskScore = std::max(*a->riskScore, *b->riskScore);
  } else {
    merged.riskScore = a->riskScore ? a->riskScore : b->riskScore;
  }
  merged.isVPN = a->isVPN || b->isVPN;
  merged.isProxy = a->isProxy || b->isProxy;
  merged.isTor = a->isTor || b->isTor;
  merged.isDatacenter = a->isDatacenter || b->isDatacenter;
  merged.isRelay = a->isRelay || b->isRelay;
  // A datacenter label from either side wins, `a` first, and a flag alone gives the generic label.
  // Otherwise `b` decides only when `a` is unknown, and a residential `a` stays residential.
  if (a->purity.isDatacenter()) {
    merged.purity = a->purity;
  } else if (b->purity.isDatacenter()) {
    merged.purity = b->purity;
  } else if (merged.isDatacenter) {
    merged.purity = IPPurity::datacenter(std::string(kDatacenterLabel));
  } else if (a->purity.kind == IPPurity::Kind::unknown) {
    merged.purity = b->purity;
  } else {
    merged.purity = IPPurity::residential();
  }
  merged.sources = a->sources;
  merged.sources.insert(merged.sources.end(), b->sources.begin(), b->sources.end());
  // Sorting and then removing neighbours makes sources a sorted set, e.g. {"ipquery"} and
  // {"iplogs", "ipquery"} give {"iplogs", "ipquery"}.
  std::sort(merged.sources.begin(), merged.sources.end());
  merged.sources.erase(std::unique(merged.sources.begin(), merged.sources.end()),
                       merged.sources.end());
  return merged;
}

}  // namespace meterly::DegradationDiagnostics
