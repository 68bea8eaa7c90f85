// The reset radar: a user's own radar address, the two forecast services and the status pages
// (parts: document \0 statistics document).
#include "FuzzSupport.h"
#include "providers/radar/RadarProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view input = fuzz::text(data, size);
  const auto parts = fuzz::parts(input, 2);
  const auto document = fuzz::json(parts[0]);
  if (document) {
    for (const Vendor vendor : {Vendor::gpt, Vendor::claude, Vendor::antigravity}) {
      RadarProvider::parseGenericRadar(*document, vendor, "源", "https://radar.example", fuzz::now);
    }
    RadarProvider::parsePrimaryForecast(*document, fuzz::now);
    const auto stats = parts.size() > 1 ? fuzz::json(parts[1]) : std::nullopt;
    RadarProvider::parseFallbackForecast(*document, stats ? &*stats : nullptr, fuzz::now);
    RadarProvider::parseStatuspage(*document, "https://status.example");
  }
  RadarProvider::translateConfidence(std::string(parts[0]));
  return 0;
}
