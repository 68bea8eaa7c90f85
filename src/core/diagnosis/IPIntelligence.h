#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/LooseJson.h"

namespace meterly {

// Whether an egress address belongs to a hosting, cloud, VPN or proxy network.
struct IPPurity {
  enum class Kind { datacenter, residential, unknown };
  Kind kind = Kind::unknown;
  std::string label;  // the operator or network kind; only for datacenter

  static IPPurity datacenter(std::string label) { return {Kind::datacenter, std::move(label)}; }
  static IPPurity residential() { return {Kind::residential, {}}; }
  static IPPurity unknown() { return {Kind::unknown, {}}; }
  bool isDatacenter() const { return kind == Kind::datacenter; }

  bool operator==(const IPPurity&) const = default;
};

// What the public IP services say about the egress address.
struct IPIntelligence {
  std::string ip;
  std::optional<std::string> countryCode;
  std::optional<std::string> city;
  std::optional<std::int64_t> asn;
  std::optional<std::string> org;
  std::optional<std::string> isp;
  IPPurity purity;
  std::optional<std::int64_t> riskScore;  // 0 to 100
  bool isVPN = false;
  bool isProxy = false;
  bool isTor = false;
  bool isDatacenter = false;
  bool isRelay = false;
  std::optional<std::string> verdict;  // the first risk service's verdict word, lower-cased
  std::optional<std::string> vpnProvider;
  std::vector<std::string> sources;  // "iplogs", "ipquery"

  bool operator==(const IPIntelligence&) const = default;
};

namespace DegradationDiagnostics {

// The class of an address from its ASN and the organisation and provider names: the table of
// known data-centre ASNs first, then the ordered keyword table over "org isp" lower-cased.
IPPurity classifyIPPurity(std::optional<std::int64_t> asn, const std::optional<std::string>& org,
                          const std::optional<std::string>& isp);

// The readers of the four IP services' answers. Pure; absent when the answer carries too little.
// `fallbackIP` is the address asked about, used when the answer names none.
std::optional<IPIntelligence> parsePrimaryIPRisk(const Json& object, const std::string& fallbackIP);
std::optional<IPIntelligence> parseSecondaryIPRisk(const Json& object,
                                                   const std::string& fallbackIP);
std::optional<IPIntelligence> parseFirstIPFallback(const Json& object,
                                                   const std::string& fallbackIP);
std::optional<IPIntelligence> parseSecondIPFallback(const Json& object,
                                                    const std::string& fallbackIP);

// The two risk answers as one; `a` is the first service's.
std::optional<IPIntelligence> mergeIPIntelligence(const std::optional<IPIntelligence>& a,
                                                  const std::optional<IPIntelligence>& b);

// "AS13335 Cloudflare" and "13335" give 13335; "AS", "ASN 123" and "13335 x" give none.
std::optional<std::int64_t> parseASNNumber(const std::optional<std::string>& text);

// Whether the text is one IPv4 or IPv6 address literal (nothing else may go into a service path).
bool isIPAddress(std::string_view text);

}  // namespace DegradationDiagnostics
}  // namespace meterly
