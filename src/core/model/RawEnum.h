#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace meterly {

// Enumerations with text raw values. Each enum specialises EnumTraits with two arrays whose sizes
// follow from their rows, in declaration order, and asserts beside it that they agree, naming
// itself and its file:
//   template <> struct EnumTraits<Vendor> {
//     static constexpr std::array cases{Vendor::gpt, ...};
//   static constexpr auto names = std::to_array<std::string_view>({"gpt", ...});
//   };
//   static_assert(enumTraitsAgree<Vendor>(), "ProviderKind.h: EnumTraits<Vendor> needs ...");
template <typename E>
struct EnumTraits;

// True when `cases` lists the enumerators in declaration order from the first (the values 0, 1,
// ...) and `names` holds one raw value per case, none empty and no two alike.
template <typename E>
constexpr bool enumTraitsAgree() {
  const auto& cases = EnumTraits<E>::cases;
  const auto& names = EnumTraits<E>::names;
  if (cases.size() != names.size()) return false;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (static_cast<std::size_t>(cases[i]) != i || names[i].empty()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (names[j] == names[i]) return false;
    }
  }
  return true;
}

namespace detail {

// Deliberately not constexpr: a table with more rows than the EnumTraits of its enumeration has
// cases reaches this call while compiling, and the build stops naming it. The enumerator that was
// added is missing from `cases` and `names` of its EnumTraits (which cannot see an enumerator
// left out at the end), not from the table.
void enumTraitsLackACaseThatTheTableHas();

}  // namespace detail

// True when `rows`, a table with a row per enumerator, holds exactly one row per case of E in case
// order, each row's field `caseOf` naming its own case. A table asserts it beside itself, naming
// itself and its file:
//   static_assert(rowsFollowCases(kTraits, &SourceTraits::kind),
//                 "SourceTraits.cpp: kTraits needs one row per ProviderKind, in its order");
template <typename Rows, typename Row, typename E>
constexpr bool rowsFollowCases(const Rows& rows, E Row::*caseOf) {
  const auto& cases = EnumTraits<E>::cases;
  if (std::size(rows) > cases.size()) detail::enumTraitsLackACaseThatTheTableHas();
  if (std::size(rows) != cases.size()) return false;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (rows[i].*caseOf != cases[i]) return false;
  }
  return true;
}

template <typename E>
constexpr const auto& allCases() {
  static_assert(enumTraitsAgree<E>(),
                "RawEnum.h: an EnumTraits specialisation needs one case and one name per "
                "enumerator, in declaration order");
  return EnumTraits<E>::cases;
}

template <typename E>
constexpr std::string_view rawValue(E value) {
  static_assert(enumTraitsAgree<E>(),
                "RawEnum.h: an EnumTraits specialisation needs one case and one name per "
                "enumerator, in declaration order");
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
  static_assert(enumTraitsAgree<E>(),
                "RawEnum.h: an EnumTraits specialisation needs one case and one name per "
                "enumerator, in declaration order");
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
