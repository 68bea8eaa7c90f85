/*
 * Static per-vendor arrays feed a constant table with one VendorInfo row per Vendor. Two
 * compile-time checks tie the table to the enumerations: the rows follow Vendor's order, and every
 * ProviderKind sits in exactly one row's kinds. The lookups depend on those checks: vendorInfo
 * indexes by the enumerator's value, vendor(kind) scans each row's kinds, and the small accessors
 * read fields of vendorInfo. A value outside the enumeration maps to the first row.
 */
#include "core/model/VendorTable.h"

#include <algorithm>
#include <iterator>

namespace meterly {
namespace {

using std::string_view;

// These arrays need static storage because each row keeps only a span over them; the first entry
// of a kinds array becomes the tab's main kind.
constexpr ProviderKind kGptKinds[] = {ProviderKind::codex};
constexpr string_view kGptHosts[] = {"api.openai.com", "chatgpt.com", "chat.openai.com"};
constexpr string_view kGptHostSuffixes[] = {".openai.com", ".chatgpt.com"};
constexpr Endpoints::Name kGptTrace[] = {"chatgptWeb"};

// claude is listed before anthropicAPI, so mainKind(Vendor::claude) is claude.
constexpr ProviderKind kClaudeKinds[] = {ProviderKind::claude, ProviderKind::anthropicAPI};
constexpr string_view kClaudeHosts[] = {"api.anthropic.com", "claude.ai"};
constexpr string_view kClaudeHostSuffixes[] = {".anthropic.com", ".claude.ai"};
constexpr Endpoints::Name kClaudeTrace[] = {"claudeWeb"};

// Antigravity has no host arrays, and its row leaves both host spans empty.
constexpr ProviderKind kAntigravityKinds[] = {ProviderKind::antigravity};
constexpr Endpoints::Name kAntigravityTrace[] = {"cloudflareResolver", "cloudflareWeb"};

constexpr VendorInfo kTable[] = {
    {.vendor = Vendor::gpt,
     .title = "GPT",
     .shortName = "GPT",
     .letter = "G",
     .tabSymbol = "sparkles",
     .accent = {.dark = 0x34D399, .light = 0x059669},
     .kinds = kGptKinds,
     .cliName = "codex",
     .localTool = LocalTool::codex,
     .benchmarkProvider = "openai",
     .officialHosts = kGptHosts,
     .officialHostSuffixes = kGptHostSuffixes,
     .traceEndpoints = kGptTrace,
     .latencyCheck = {},
     .resetForecast = true,
     .googleAIStatus = false,
     .fallbackPrices = {.inputPerM = 1.25, .outputPerM = 10, .cacheReadPerM = 0.125,
                        .cacheWritePerM = 0}},
    {.vendor = Vendor::claude,
     .title = "Claude",
     .shortName = "Claude",
     .letter = "C",
     .tabSymbol = "asterisk",
     .accent = {.dark = 0xF59E6C, .light = 0xC2592E},
     .kinds = kClaudeKinds,
     .cliName = "claude",
     .localTool = LocalTool::claudeCode,
     .benchmarkProvider = "anthropic",
     .officialHosts = kClaudeHosts,
     .officialHostSuffixes = kClaudeHostSuffixes,
     .traceEndpoints = kClaudeTrace,
     .latencyCheck = {},
     .resetForecast = false,
     .googleAIStatus = false,
     .fallbackPrices = {.inputPerM = 3, .outputPerM = 15, .cacheReadPerM = 0.3,
                        .cacheWritePerM = 3.75}},
    {.vendor = Vendor::antigravity,
     .title = "Antigravity",
     .shortName = "AGY",
     .letter = "A",
     .tabSymbol = "atom",
     .accent = {.dark = 0x818CF8, .light = 0x4F46E5},
     .kinds = kAntigravityKinds,
     .cliName = "agy",
     .localTool = std::nullopt,
     .benchmarkProvider = "google",
     .officialHosts = {},  // its tool has no base-URL setting to check
     .officialHostSuffixes = {},
     .traceEndpoints = kAntigravityTrace,
     .latencyCheck = {.endpoint = Endpoints::Name("googleConnectivity"), .path = "/generate_204"},
     .resetForecast = false,
     .googleAIStatus = true,
     .fallbackPrices = {.inputPerM = 1.25, .outputPerM = 10, .cacheReadPerM = 0.125,
                        .cacheWritePerM = 0}},
};

// The row of a vendor is found by its enumerator's value.
static_assert(rowsFollowCases(kTable, &VendorInfo::vendor),
              "VendorTable.cpp: kTable needs one row per Vendor, in its order");

// Every kind shows under exactly one tab, every tab has a main kind, and no tab lists a kind that
// EnumTraits<ProviderKind> lacks.
constexpr bool everyKindUnderOneTab() {
  // listed counts every entry across all rows, duplicates included, for the total compared at the
  // end.
  std::size_t listed = 0;
  for (const VendorInfo& row : kTable) {
    // An empty kinds list fails the check, because mainKind calls front on it.
    if (row.kinds.empty()) return false;
    listed += row.kinds.size();
  }
  for (ProviderKind kind : allCases<ProviderKind>()) {
    int tabs = 0;
    for (const VendorInfo& row : kTable) {
      // Counting finds a kind listed twice within one row as well as a kind listed in two rows.
      tabs += static_cast<int>(std::count(row.kinds.begin(), row.kinds.end(), kind));
    }
    if (tabs != 1) return false;
  }
  // Each kind already appears exactly once, so equal totals mean no row lists anything else. Here
  // the rows hold 1 + 2 + 1 = 4 entries, and that must equal the number of cases.
  return listed == allCases<ProviderKind>().size();
}
static_assert(everyKindUnderOneTab(),
              "VendorTable.cpp: every ProviderKind needs to be in the kinds of exactly one row of "
              "kTable");

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const VendorInfo> vendorTable() { return kTable; }

const VendorInfo& vendorInfo(Vendor vendor) {
  // The first row for a value outside the enumeration.
  const auto index = static_cast<std::size_t>(vendor);
  // After the cast to size_t, a negative value becomes a huge index, so this one comparison also
  // sends it to the first row.
  return index < std::size(kTable) ? kTable[index] : kTable[0];
}

Vendor vendor(ProviderKind kind) {
  for (const VendorInfo& row : kTable) {
    // The first row whose kinds contain the kind wins; the compile-time check makes that row the
    // only one.
    if (std::find(row.kinds.begin(), row.kinds.end(), kind) != row.kinds.end()) return row.vendor;
  }
  return kTable[0].vendor;  // not reached: the table lists every kind (checked above)
}

std::span<const ProviderKind> kinds(Vendor vendor) { return vendorInfo(vendor).kinds; }

// front is always valid because the compile-time check rejects an empty kinds list.
ProviderKind mainKind(Vendor vendor) { return kinds(vendor).front(); }

std::string_view title(Vendor vendor) { return vendorInfo(vendor).title; }

std::string_view shortName(Vendor vendor) { return vendorInfo(vendor).shortName; }

std::string_view letter(Vendor vendor) { return vendorInfo(vendor).letter; }

}  // namespace meterly
