// The JSON reader every outside and local document goes through: it must agree with an ordinary
// parse, refuse only what is broken, too deep or over its value budget, and read back what it
// writes.
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "platform/JsonText.h"

namespace {

using nlohmann::json;

// Containers nested in one another at the deepest point, and values in all; without recursion,
// since the reference parse has no depth limit.
std::pair<int, std::size_t> shape(const json& root) {
  int deepest = 0;
  std::size_t values = 0;
  std::vector<std::pair<const json*, int>> pending{{&root, root.is_structured() ? 1 : 0}};
  while (!pending.empty()) {
    const auto [value, depth] = pending.back();
    pending.pop_back();
    ++values;
    deepest = std::max(deepest, depth);
    if (!value->is_structured()) continue;
    for (const json& child : *value) {
      pending.emplace_back(&child, child.is_structured() ? depth + 1 : depth);
    }
  }
  return {deepest, values};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using meterly::JsonText::Failure;
  namespace JsonText = meterly::JsonText;
  const std::string_view input = meterly::fuzz::text(data, size);

  const std::optional<json> parsed = JsonText::parse(input);
  const json reference = json::parse(input.begin(), input.end(), nullptr, false);
  if (parsed) {
    FUZZ_CHECK(!reference.is_discarded());
    FUZZ_CHECK(*parsed == reference);
    FUZZ_CHECK(JsonText::parse(parsed->dump()) == parsed);
  } else if (!reference.is_discarded()) {
    const auto [depth, values] = shape(reference);
    FUZZ_CHECK(depth > JsonText::maxDepth || values > JsonText::maxValues);
  }

  constexpr std::size_t budget = 1000;
  Failure failure = Failure::invalid;
  const std::optional<json> budgeted = JsonText::parse(input, budget, &failure);
  if (budgeted) {
    FUZZ_CHECK(budgeted == parsed);
  } else if (failure == Failure::tooManyValues && parsed) {
    FUZZ_CHECK(shape(*parsed).second > budget);
  } else if (failure != Failure::tooManyValues) {
    FUZZ_CHECK(!parsed);
  }
  return 0;
}
