/*
 * Sums the counters with saturatingAdd, so totals stop at a limit instead of wrapping. It also
 * renders the counters that are above zero as one line joined by " · ".
 */
#include "core/model/TokenTally.h"

#include "core/util/Fmt.h"
#include "core/util/LooseJson.h"

namespace meterly {

std::int64_t TokenTally::totalTokens() const {
  // The request count is left out because requests carry no tokens.
  return saturatingAdd(saturatingAdd(saturatingAdd(input, output), cacheRead), cacheWrite);
}

TokenTally& TokenTally::operator+=(const TokenTally& other) {
  input = saturatingAdd(input, other.input);
  output = saturatingAdd(output, other.output);
  cacheRead = saturatingAdd(cacheRead, other.cacheRead);
  cacheWrite = saturatingAdd(cacheWrite, other.cacheWrite);
  requests = saturatingAdd(requests, other.requests);
  return *this;
}

std::string TokenTally::breakdown() const {
  std::string text;
  auto add = [&text](std::string piece) {
    // The separator goes only between pieces, so the text never starts with " · ".
    if (!text.empty()) text += " · ";
    text += piece;
  };
  // Pieces follow the order input, cache read, cache write, output, requests, not the order of the
  // fields. With only input and requests above zero, the result has just those two pieces.
  if (input > 0) add("输入 " + Fmt::tokens(input));
  if (cacheRead > 0) add("缓存读 " + Fmt::tokens(cacheRead));
  if (cacheWrite > 0) add("缓存写 " + Fmt::tokens(cacheWrite));
  if (output > 0) add("输出 " + Fmt::tokens(output));
  if (requests > 0) add(std::to_string(requests) + " 次请求");
  return text;
}

}  // namespace meterly
