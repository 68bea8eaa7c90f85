// The vendor table: every vendor has a complete row, and the code that asks about a vendor
// answers from that row for every vendor, not from a fixed list of today's vendors.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/diagnosis/DiagnosisChecks.h"
#include "core/diagnosis/DiagnosisEvaluation.h"
#include "core/diagnosis/GlobalBenchmark.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/model/VendorTable.h"
#include "core/probe/ProbeGrading.h"

namespace meterly {
namespace {

using namespace DegradationDiagnostics;

std::string name(Vendor vendor) { return std::string(rawValue(vendor)); }

TEST(VendorTable, EveryVendorHasACompleteRow) {
  ASSERT_EQ(vendorTable().size(), allCases<Vendor>().size());
  std::set<std::string_view> titles;
  std::set<std::string_view> letters;
  for (Vendor vendor : allCases<Vendor>()) {
    const VendorInfo& row = vendorInfo(vendor);
    SCOPED_TRACE(name(vendor));
    EXPECT_EQ(row.vendor, vendor);
    for (std::string_view text : {row.title, row.shortName, row.letter, row.tabSymbol, row.cliName,
                                  row.benchmarkProvider}) {
      EXPECT_FALSE(text.empty());
    }
    EXPECT_TRUE(titles.insert(row.title).second) << "two vendors share a title";
    EXPECT_TRUE(letters.insert(row.letter).second) << "two vendors share a letter";
    EXPECT_NE(row.accent.dark, row.accent.light);
    EXPECT_LE(std::max(row.accent.dark, row.accent.light), 0xFFFFFFu);

    // The kinds map back to the vendor; the main kind is the first.
    ASSERT_FALSE(row.kinds.empty());
    EXPECT_EQ(mainKind(vendor), row.kinds.front());
    for (ProviderKind kind : row.kinds) EXPECT_EQ(meterly::vendor(kind), vendor) << rawValue(kind);

    // A local tool's base URL is judged against the official hosts, so such a vendor has some.
    if (row.localTool) {
      EXPECT_FALSE(row.officialHosts.empty());
    }
    for (std::string_view host : row.officialHosts) {
      EXPECT_FALSE(host.empty());
      EXPECT_EQ(host.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ/:"), std::string_view::npos) << host;
    }
    for (std::string_view suffix : row.officialHostSuffixes) {
      EXPECT_TRUE(suffix.starts_with('.')) << suffix;
    }
    EXPECT_EQ(!row.latencyCheck.endpoint, row.latencyCheck.path.empty());
    // Every endpoint named is one the overrides file and the reference know.
    for (const Endpoints::Name endpoint : row.traceEndpoints) {
      EXPECT_TRUE(Endpoints::defaults().contains(endpoint.text())) << endpoint.text();
    }
    if (const auto& endpoint = row.latencyCheck.endpoint) {
      EXPECT_TRUE(Endpoints::defaults().contains(endpoint->text())) << endpoint->text();
    }

    const FallbackPrices& prices = row.fallbackPrices;
    EXPECT_GT(prices.inputPerM, 0);
    EXPECT_GT(prices.outputPerM, 0);
    EXPECT_GT(prices.cacheReadPerM, 0);
    EXPECT_GE(prices.cacheWritePerM, 0);
  }
  // Every kind shows under exactly one tab.
  for (ProviderKind kind : allCases<ProviderKind>()) {
    const auto count = std::count_if(vendorTable().begin(), vendorTable().end(), [&](const auto& row) {
      return std::find(row.kinds.begin(), row.kinds.end(), kind) != row.kinds.end();
    });
    EXPECT_EQ(count, 1) << rawValue(kind);
  }
}

TEST(VendorTable, ReadersAnswerFromTheRow) {
  for (Vendor vendor : allCases<Vendor>()) {
    const VendorInfo& row = vendorInfo(vendor);
    SCOPED_TRACE(name(vendor));
    EXPECT_EQ(title(vendor), row.title);
    EXPECT_EQ(shortName(vendor), row.shortName);
    EXPECT_EQ(letter(vendor), row.letter);
    EXPECT_EQ(LiveIQProbe::cliName(vendor), row.cliName);
    EXPECT_EQ(benchmarkProvider(vendor), row.benchmarkProvider);

    // A model the price list does not know is priced at the vendor's fallback prices.
    const ModelPricing price = TokenUsageAnalytics::pricing("no-such-model-9", vendor);
    EXPECT_TRUE(price.isFallback);
    EXPECT_EQ(price.inputPerM, row.fallbackPrices.inputPerM);
    EXPECT_EQ(price.outputPerM, row.fallbackPrices.outputPerM);
    EXPECT_EQ(price.cacheReadPerM, row.fallbackPrices.cacheReadPerM);
    EXPECT_EQ(price.cacheWritePerM, row.fallbackPrices.cacheWritePerM);

    // The official hosts and their subdomains, and nothing else.
    for (std::string_view host : row.officialHosts) {
      EXPECT_TRUE(isOfficialHost("https://" + std::string(host) + "/v1", vendor)) << host;
    }
    for (std::string_view suffix : row.officialHostSuffixes) {
      EXPECT_TRUE(isOfficialHost("https://relay" + std::string(suffix), vendor)) << suffix;
    }
    EXPECT_FALSE(isOfficialHost("https://relay.example", vendor));
  }
}

TEST(VendorTable, SessionChecksNameTheVendorTheyLookAt) {
  // Without samples a vendor with session logs is named by its own title; any other vendor says
  // its logs are not read.
  for (Vendor vendor : allCases<Vendor>()) {
    SCOPED_TRACE(name(vendor));
    const auto items = evaluateSessionChecks(vendor, std::nullopt);
    ASSERT_EQ(items.size(), 1u);
    if (items[0].id == "sess.unsupported") {
      EXPECT_FALSE(vendorInfo(vendor).localTool);
      EXPECT_NE(items[0].summary.view().find(title(vendor)), std::string::npos) << items[0].summary;
      continue;
    }
    EXPECT_EQ(items[0].id, "sess.empty");
    EXPECT_EQ(items[0].summary, "近 7 天未扫描到 " + std::string(title(vendor)) +
                                    " 本地会话日志，完成几次对话后即可自动分析上下文腐烂与思考趋势。");
  }
}

TEST(VendorTable, OnlyAVendorWithTheStatusFeedTakesItsRadarFromIt) {
  const OfficialServiceStatus status{
      ShownText::literal("minor"), ShownText::literal("Google Cloud AI 部分降级"), {}, {}, {}};
  for (Vendor vendor : allCases<Vendor>()) {
    SCOPED_TRACE(name(vendor));
    const auto radar = effectiveRadar(vendor, std::nullopt, status, "status.example", Date(42));
    if (!vendorInfo(vendor).googleAIStatus) {
      EXPECT_FALSE(radar.has_value());
      continue;
    }
    ASSERT_TRUE(radar.has_value());
    EXPECT_EQ(radar->vendor, vendor);
    EXPECT_EQ(radar->verdict, status.summary);
    EXPECT_EQ(radar->level, RadarLevel::high);
  }
}

}  // namespace
}  // namespace meterly
