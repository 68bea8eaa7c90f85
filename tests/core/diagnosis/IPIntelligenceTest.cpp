// The purity tables, the four IP-service readers and their merge.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/diagnosis/IPIntelligence.h"

namespace meterly {
namespace {

using namespace DegradationDiagnostics;

Json parsed(const char* text) {
  return *parseJson(text);
}

// Each row pins one classification decision. ASN 13335 gives its label whatever the org says. The
// same company name under another ASN gets a different label, so the ASN table is checked before
// any name table. Blank org and ISP are trimmed away, leaving unknown. An ASN no table lists, with
// no names, also stays unknown. The ISP is read as well as the org. With "M247" the ASN row's
// label differs from the name row's label.
TEST(IPPurity, TablesDecideInOrder) {
  // The three optional inputs passed to classifyIPPurity, and the classification expected for
  // them.
  struct Case {
    std::optional<std::int64_t> asn;
    std::optional<std::string> org;
    std::optional<std::string> isp;
    IPPurity expected;
  };
  const std::vector<Case> cases{
      {13335, "Example Telecom", {}, IPPurity::datacenter("Cloudflare")},
      {13335, {}, {}, IPPurity::datacenter("Cloudflare")},
      {64500, "Cloudflare, Inc.", {}, IPPurity::datacenter("Cloudflare 代理")},
      {{}, {}, {}, IPPurity::unknown()},
      {{}, "  ", "\t", IPPurity::unknown()},
      {64500, {}, {}, IPPurity::unknown()},
      {{}, "Deutsche Telekom AG", {}, IPPurity::residential()},
      {{}, "PacketHub S.A.", {}, IPPurity::datacenter("Equinix Metal")},
      {{}, "Hostinger International", {}, IPPurity::datacenter("Hostinger 机房")},
      {{}, "Google", "LLC", IPPurity::datacenter("Google 机房")},
      {{}, "Amazon.com, Inc.", {}, IPPurity::datacenter("AWS 云主机")},
      {{}, "Microsoft Corporation", {}, IPPurity::datacenter("Azure 云主机")},
      {{}, {}, "Lawson Networks", IPPurity::datacenter("AWS 云主机")},
      {{}, "Example SoundCloud Ltd", {}, IPPurity::datacenter("云主机 IP")},
      {9009, "M247", {}, IPPurity::datacenter("M247 机房")},
      {{}, "M247 Europe", {}, IPPurity::datacenter("M247 VPN 机房")},
  };
  // The message shows org and ISP but not the ASN, so a failing row is found by its names.
  for (const Case& c : cases) {
    EXPECT_EQ(classifyIPPurity(c.asn, c.org, c.isp), c.expected)
        << c.org.value_or("-") << " / " << c.isp.value_or("-");
  }
}

// Accepted forms are an optional case-insensitive "AS" prefix, surrounding spaces and a leading
// plus. Text after the number is accepted only after the prefix ("AS13335 Cloudflare, Inc." →
// 13335 but "13335 Cloudflare" → nil). The prefix alone, "ASN", non-ASCII digits and a 20-digit
// value beyond int64 all give nil.
TEST(IPIntelligence, ASNNumbers) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::int64_t>>> cases{
      {"AS13335 Cloudflare, Inc.", 13335},
      {"as15169", 15169},
      {"13335", 13335},
      {" AS64500 ", 64500},
      {"+42", 42},
      {"AS", std::nullopt},
      {"ASN 123", std::nullopt},
      {"13335 Cloudflare", std::nullopt},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"AS١٢٣", std::nullopt},
      {"AS12١", std::nullopt},
      {"AS99999999999999999999", std::nullopt},
  };
  // "nil" labels the absent-input row in failure output.
  for (const auto& [text, asn] : cases)
    EXPECT_EQ(parseASNNumber(text), asn) << text.value_or("nil");
}

// Only a bare IPv4 dotted quad or IPv6 literal passes. A missing octet, path or query characters,
// an IPv6 zone suffix, a host name and leading whitespace are all rejected.
TEST(IPIntelligence, OnlyAddressLiteralsAreSent) {
  for (const char* ip : {"203.0.113.7", "2001:db8::1", "::1"}) EXPECT_TRUE(isIPAddress(ip)) << ip;
  for (const char* ip :
       {"", "1.2.3", "1.2.3.4/../x", "1.2.3.4?x", "fe80::1%eth0", "example.com", " 1.2.3.4"}) {
    EXPECT_FALSE(isIPAddress(ip)) << ip;
  }
  // A NUL inside the text (a trace page may hold one) must not hide what follows it.
  for (const std::string_view ip : {std::string_view("203.0.113.7\0/../x?y", 19),
                                    std::string_view("80::\0\0AIza", 10),
                                    std::string_view("::1\0", 4)}) {
    // The explicit lengths keep each NUL and the bytes after it inside the view, so the check must
    // see the whole text. The failure message prints only the part before the first NUL.
    EXPECT_FALSE(isIPAddress(ip)) << ip.substr(0, ip.find('\0'));
  }
}

// A verdict alone is enough to produce an answer. The verdict is lowercased, the IP falls back to
// the address passed in, and the source is tagged "iplogs".
TEST(IPIntelligence, PrimaryRiskReader) {
  auto only = parsePrimaryIPRisk(parsed(R"({"verdict": "Clean"})"), "198.51.100.9");
  ASSERT_TRUE(only);
  EXPECT_EQ(only->ip, "198.51.100.9");
  EXPECT_EQ(only->verdict, "clean");
  EXPECT_EQ(only->countryCode, std::nullopt);
  EXPECT_EQ(only->purity, IPPurity::unknown());
  EXPECT_EQ(only->sources, std::vector<std::string>{"iplogs"});

  // Values up to 1 are fractions scaled by 100 (0.42 → 42, 1 → 100). Larger values are already
  // percentages and are rounded (1.5 → 2). Everything is clamped to 0…100 (250 → 100, -0.2 → 0,
  // ±1e308 clamp without overflow). A quoted number is read like a number, but a word gives no
  // score.
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> scores{
      {"0.42", 42},
      {"1", 100},
      {"1.5", 2},
      {"250", 100},
      {"-0.2", 0},
      {"\"0.5\"", 50},
      {"\"high\"", std::nullopt},
      {"1e308", 100},
      {"-1e308", 0},
  };
  for (const auto& [score, expected] : scores) {
    // The country_code field keeps the answer non-empty, so even the row whose score is unreadable
    // still yields a record to check.
    const auto intel = parsePrimaryIPRisk(
        parsed((std::string(R"({"country_code": "us", "score": )") + score + "}").c_str()), "x");
    ASSERT_TRUE(intel) << score;
    EXPECT_EQ(intel->riskScore, expected) << score;
  }

  // The ip_info object's fields override the top-level ones. Here that holds for org, is_vpn and
  // the address. The values are then trimmed, country codes uppercased and the VPN provider name
  // trimmed.
  const auto info = parsePrimaryIPRisk(parsed(R"({
      "org": "X", "is_vpn": "yes", "is_hosting": 0, "is_tor": true, "vpn_provider": "  Proton  ",
      "ip_info": {"ip": "203.0.113.7", "org": "   ", "isp": " Example Cable ", "asn": "AS64500",
                  "country_code": "de", "city": " Berlin ", "is_vpn": true, "type": "Hosting"}})"),
                                       "x");
  ASSERT_TRUE(info);
  // The address inside ip_info replaces the "x" passed in.
  EXPECT_EQ(info->ip, "203.0.113.7");
  EXPECT_EQ(info->org, std::nullopt);  // info wins before trimming
  EXPECT_EQ(info->isp, "Example Cable");
  EXPECT_EQ(info->asn, 64500);
  EXPECT_EQ(info->countryCode, "DE");
  EXPECT_EQ(info->city, "Berlin");
  EXPECT_TRUE(info->isVPN);
  EXPECT_TRUE(info->isTor);
  // Set although is_hosting is 0; the only other data-centre hint in the body is the ip_info type
  // "Hosting".
  EXPECT_TRUE(info->isDatacenter);
  EXPECT_EQ(info->vpnProvider, "Proton");
  // No table names "Example Cable", so the hosting flag yields the generic hosting label.
  EXPECT_EQ(info->purity, IPPurity::datacenter("托管机房 IP"));

  // Score and city alone do not make an answer, and a body that is not an object is rejected.
  EXPECT_EQ(parsePrimaryIPRisk(parsed(R"({"score": 0.9, "city": "X"})"), "x"), std::nullopt);
  EXPECT_EQ(parsePrimaryIPRisk(parsed("[1]"), "x"), std::nullopt);
}

// A location alone is not a risk answer.
TEST(IPIntelligence, SecondaryRiskReader) {
  EXPECT_EQ(parseSecondaryIPRisk(parsed(R"({"location": {"country_code": "US"}})"), "x"),
            std::nullopt);
  const auto risk =
      parseSecondaryIPRisk(parsed(R"({"risk": {"risk_score": 12.5, "is_proxy": 1}})"), "9.9.9.9");
  ASSERT_TRUE(risk);
  EXPECT_EQ(risk->ip, "9.9.9.9");
  // 12.5 is above 1, so it is taken as a percentage and rounded up to 13. A numeric is_proxy of 1
  // counts as true.
  EXPECT_EQ(risk->riskScore, 13);
  EXPECT_TRUE(risk->isProxy);
  EXPECT_EQ(risk->purity, IPPurity::unknown());
  EXPECT_EQ(risk->sources, std::vector<std::string>{"ipquery"});

  // The ASN comes from the nested isp object's "AS…" string, and the country code is uppercased.
  // The data-centre flag with an org no table names gives the generic data-centre label.
  const auto full = parseSecondaryIPRisk(parsed(R"({"ip": "203.0.113.7",
      "isp": {"asn": "AS64500", "org": "Example Cable", "isp": "Example Cable"},
      "location": {"country_code": "nl", "city": "Amsterdam"},
      "risk": {"is_datacenter": true, "risk_score": 250}})"),
                                         "x");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->countryCode, "NL");
  EXPECT_EQ(full->riskScore, 100);
  EXPECT_TRUE(full->isDatacenter);
  EXPECT_EQ(full->purity, IPPurity::datacenter("数据中心 IP"));
}

// Only a boolean false in "success" rejects the body; the string "no" does not.
TEST(IPIntelligence, GeolocationFallbacks) {
  EXPECT_EQ(parseFirstIPFallback(parsed(R"({"success": false, "country_code": "US"})"), "x"),
            std::nullopt);
  const auto ignored = parseFirstIPFallback(
      parsed(R"({"success": "no", "connection": {"asn": 0, "org": "Example Net"}})"), "x");
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->asn, std::nullopt);
  EXPECT_EQ(ignored->org, "Example Net");
  EXPECT_EQ(ignored->purity, IPPurity::residential());
  const auto first = parseFirstIPFallback(
      parsed(
          R"({"ip": "1.2.3.4", "country_code": "jp", "connection": {"asn": 16509.9, "isp": "X"}})"),
      "x");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->asn, 16509);
  EXPECT_EQ(first->purity, IPPurity::datacenter("AWS 云主机"));

  // The second fallback splits "AS<number> <name>" into the ASN and the name, and uses that name
  // for both org and ISP.
  const auto cloudflare =
      parseSecondIPFallback(parsed(R"({"org": "AS13335 Cloudflare, Inc."})"), "x");
  ASSERT_TRUE(cloudflare);
  EXPECT_EQ(cloudflare->asn, 13335);
  EXPECT_EQ(cloudflare->org, "Cloudflare, Inc.");
  EXPECT_EQ(cloudflare->isp, "Cloudflare, Inc.");
  EXPECT_EQ(cloudflare->purity, IPPurity::datacenter("Cloudflare"));
  // With nothing after the number, the org keeps the whole "AS13335" text while the ASN is still
  // read.
  const auto bare = parseSecondIPFallback(parsed(R"({"org": "AS13335"})"), "x");
  EXPECT_EQ(bare->asn, 13335);
  EXPECT_EQ(bare->org, "AS13335");
  const auto plain =
      parseSecondIPFallback(parsed(R"({"org": "Example Net", "country": "fr"})"), "x");
  EXPECT_EQ(plain->asn, std::nullopt);
  EXPECT_EQ(plain->org, "Example Net");
  EXPECT_EQ(plain->countryCode, "FR");
  const auto notANumber = parseSecondIPFallback(parsed(R"({"org": "ASx Net"})"), "x");
  EXPECT_EQ(notANumber->asn, std::nullopt);
  EXPECT_EQ(notANumber->org, "ASx Net");
  // An address alone is not enough for an answer.
  EXPECT_EQ(parseSecondIPFallback(parsed(R"({"ip": "1.2.3.4"})"), "x"), std::nullopt);
}

// Answer a plays the primary reader's part and b the secondary's.
TEST(IPIntelligence, MergeOfTheTwoRiskAnswers) {
  IPIntelligence a;
  a.ip = "a";
  a.riskScore = 10;
  a.verdict = "suspicious";
  a.purity = IPPurity::residential();
  a.sources = {"iplogs"};
  IPIntelligence b;
  b.ip = "b";
  b.riskScore = 80;
  b.countryCode = "US";
  b.isProxy = true;
  b.purity = IPPurity::unknown();
  b.sources = {"ipquery"};

  // When only one side is present it comes back unchanged.
  EXPECT_EQ(mergeIPIntelligence(std::nullopt, b), b);
  EXPECT_EQ(mergeIPIntelligence(a, std::nullopt), a);
  EXPECT_EQ(mergeIPIntelligence(std::nullopt, std::nullopt), std::nullopt);
  // The merged result keeps a's address and verdict and takes b's country. isProxy is set because
  // b has it. Of the scores 10 and 80, the result holds 80. Sources are joined in the order a,
  // then b.
  const auto merged = *mergeIPIntelligence(a, b);
  EXPECT_EQ(merged.ip, "a");
  EXPECT_EQ(merged.riskScore, 80);
  EXPECT_EQ(merged.verdict, "suspicious");
  EXPECT_EQ(merged.countryCode, "US");
  EXPECT_TRUE(merged.isProxy);
  EXPECT_EQ(merged.purity, IPPurity::residential());
  EXPECT_EQ(merged.sources, (std::vector<std::string>{"iplogs", "ipquery"}));

  std::swap(a.purity, b.purity);
  // A known purity beats unknown from either side, not only from the first answer.
  EXPECT_EQ(mergeIPIntelligence(a, b)->purity, IPPurity::residential());  // unknown + residential
  a.purity = IPPurity::unknown();
  b.purity = IPPurity::unknown();
  b.isDatacenter = true;
  // With both purities unknown, either side's data-centre flag produces the generic data-centre
  // label.
  EXPECT_EQ(mergeIPIntelligence(a, b)->purity, IPPurity::datacenter("数据中心 IP"));
  b.purity = IPPurity::datacenter("OVH 机房");
  // A named data-centre label on one side is kept in place of the generic one.
  EXPECT_EQ(mergeIPIntelligence(a, b)->purity, IPPurity::datacenter("OVH 机房"));
  a.riskScore.reset();
  b.riskScore.reset();
  EXPECT_EQ(mergeIPIntelligence(a, b)->riskScore, std::nullopt);
}

}  // namespace
}  // namespace meterly
