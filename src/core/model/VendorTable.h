#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/model/LocalTool.h"
#include "core/model/ProviderKind.h"
#include "platform/Endpoints.h"

namespace meterly {

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

// One accent colour for each colour scheme.
struct AccentPair {
  Rgb dark = 0;
  Rgb light = 0;
};

// US dollars per million tokens, for a model the price list does not know.
struct FallbackPrices {
  double inputPerM = 0;
  double outputPerM = 0;
  double cacheReadPerM = 0;
  double cacheWritePerM = 0;
};

// A path on one of the named outside endpoints (platform/Endpoints); without a name, none.
struct EndpointPath {
  std::optional<Endpoints::Name> endpoint;
  std::string_view path;
};

// Everything the code asks about a vendor that is data rather than a different way of working.
// Where a vendor truly works differently (which radar sources are fetched, how its tool's output
// is parsed), the code has a `switch` over Vendor without `default:`.
struct VendorInfo {
  Vendor vendor = Vendor::gpt;
  std::string_view title;      // the tab's name and the diagnosis' subject: "Antigravity"
  std::string_view shortName;  // the tray label and alerts: "AGY"
  std::string_view letter;     // the tray label's compact form: "A"
  std::string_view tabSymbol;  // symbol name of the tab's icon
  AccentPair accent;
  std::span<const ProviderKind> kinds;  // the kinds under the tab, in order; the first is the main
  std::string_view cliName;             // the command-line tool the live probe runs
  std::optional<LocalTool> localTool;  // whose configuration and logs the diagnosis reads
  std::string_view benchmarkProvider;  // the vendor's name on the benchmark site
  std::span<const std::string_view> officialHosts;         // exact API and web hosts
  std::span<const std::string_view> officialHostSuffixes;  // their subdomains: ".openai.com"
  std::span<const Endpoints::Name> traceEndpoints;         // asked in order for the egress trace
  EndpointPath latencyCheck;                               // timed during the network probe
  bool resetForecast = false;   // the radar forecasts official quota resets
  bool googleAIStatus = false;  // the diagnosis reads Google Cloud's AI status feed
  FallbackPrices fallbackPrices;
};

// One row per vendor, in the order of allCases<Vendor>().
std::span<const VendorInfo> vendorTable();
const VendorInfo& vendorInfo(Vendor vendor);

}  // namespace meterly
