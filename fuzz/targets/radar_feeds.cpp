// The reset radar: a user's own radar address, the two forecast services and the status pages
// (parts: document \0 statistics document). Every text they take from the feed is clean and
// bounded.
#include "FuzzSupport.h"
#include "providers/radar/RadarProvider.h"

namespace {

void checkShown(const std::optional<meterly::OfficialServiceStatus>& status) {
  if (status) FUZZ_CHECK(meterly::fuzz::allShown(*status));
}

void checkShown(const std::optional<meterly::OfficialRadarSnapshot>& radar) {
  if (radar) FUZZ_CHECK(meterly::fuzz::allShown(*radar));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view input = fuzz::text(data, size);
  const auto parts = fuzz::parts(input, 2);
  const auto document = fuzz::json(parts[0]);
  if (document) {
    for (const Vendor vendor : {Vendor::gpt, Vendor::claude, Vendor::antigravity}) {
      checkShown(RadarProvider::parseGenericRadar(*document, vendor, "源", "https://radar.example",
                                                  fuzz::now));
    }
    checkShown(RadarProvider::parsePrimaryForecast(*document, fuzz::now));
    const auto stats = parts.size() > 1 ? fuzz::json(parts[1]) : std::nullopt;
    checkShown(RadarProvider::parseFallbackForecast(*document, stats ? &*stats : nullptr, fuzz::now));
    checkShown(RadarProvider::parseStatuspage(*document, "https://status.example"));
  }
  RadarProvider::translateConfidence(std::string(parts[0]));
  return 0;
}
