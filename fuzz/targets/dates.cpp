// Dates and numbers of outside answers: ISO texts, epoch seconds or milliseconds, numeric
// texts, {"seconds": ...} objects.
#include <cmath>

#include "FuzzSupport.h"
#include "core/util/DateUtil.h"
#include "core/util/LooseJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view input = fuzz::text(data, size);
  // Absent dates are skipped; a present one must have finite seconds and must go through both
  // formatters without crashing.
  const auto check = [](std::optional<Date> date) {
    if (!date) return;
    FUZZ_CHECK(std::isfinite(date->seconds));
    DateUtil::formatUTC(*date, "yyyy-MM-dd HH:mm:ss");
    DateUtil::iso8601UTC(*date);
  };
  check(DateUtil::parseISO(input));
  // The raw bytes as a JSON string, so the string path is reached even when the input is not JSON.
  check(DateUtil::parseFlexible(Json(std::string(input))));
  if (const auto value = fuzz::json(input)) {
    check(DateUtil::parseFlexible(*value));
    // Wraps the value to reach the {"seconds": ...} form.
    check(DateUtil::parseFlexible(Json{{"seconds", *value}}));
  }
  if (const auto number = textToDouble(input)) FUZZ_CHECK(std::isfinite(*number));
  return 0;
}
