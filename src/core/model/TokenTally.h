#pragma once

#include <cstdint>
#include <string>

namespace meterly {

// Token counters of one or more requests.
struct TokenTally {
  std::int64_t input = 0;
  std::int64_t output = 0;
  std::int64_t cacheRead = 0;
  std::int64_t cacheWrite = 0;
  std::int64_t requests = 0;

  bool operator==(const TokenTally&) const = default;

  // input + output + cacheRead + cacheWrite (saturating; requests carry no tokens).
  std::int64_t totalTokens() const;
  // Counter by counter, saturating.
  TokenTally& operator+=(const TokenTally& other);
  friend TokenTally operator+(TokenTally a, const TokenTally& b) { return a += b; }

  // "输入 1.3K · 输出 3.40M · 12 次请求": the counters above zero; empty when none is.
  std::string breakdown() const;
};

}  // namespace meterly
