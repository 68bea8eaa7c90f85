// The Anthropic Admin API source: pages of the usage and cost reports (parts: one page each).
#include <vector>

#include "FuzzSupport.h"
#include "core/util/LooseJson.h"
#include "providers/anthropic/AnthropicAPIProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  std::vector<Json> pages;
  for (const auto part : fuzz::parts(fuzz::text(data, size), 8)) {
    if (auto page = fuzz::json(part)) pages.push_back(std::move(*page));
  }
  AnthropicAPIProvider::usageTallies(pages, fuzz::now);
  AnthropicAPIProvider::usageEvents(pages);
  AnthropicAPIProvider::dailyCostsUTC(pages);
  const double cost = AnthropicAPIProvider::sumCosts(pages);
  AnthropicAPIProvider::buildTokenDetail(pages, pages, cost, fuzz::now);
  return 0;
}
