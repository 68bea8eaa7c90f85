#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace meterly {

// Enumerations with text raw values. Each enum specialises EnumTraits with two arrays of the same
// length, in case order:
//   template <> struct EnumTraits<Vendor> {
//     static constexpr std::array cases{Vendor::gpt, ...};
//     static constexpr std::array<std::string_view, 3> names{"gpt", ...};
//   };
template <typename E>
struct EnumTraits;

template <typename E>
constexpr const auto& allCases() {
  return EnumTraits<E>::cases;
}

template <typename E>
constexpr std::string_view rawValue(E value) {
  const auto& cases = EnumTraits<E>::cases;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i] == value) return EnumTraits<E>::names[i];
  }
  return {};
}

template <typename E>
std::string rawString(E value) {
  return std::string(rawValue(value));
}

// Exact, case-sensitive match of the whole text against the raw values.
template <typename E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
  const auto& cases = EnumTraits<E>::cases;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (EnumTraits<E>::names[i] == raw) return cases[i];
  }
  return std::nullopt;
}

// Every raw value in case order, joined by `separator`: "codex|claude|...".
template <typename E>
std::string rawValuesJoined(std::string_view separator) {
  std::string joined;
  for (std::string_view name : EnumTraits<E>::names) {
    if (!joined.empty()) joined += separator;
    joined += name;
  }
  return joined;
}

}  // namespace meterly
