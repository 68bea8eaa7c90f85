#pragma once

// The command-line tools whose files on this machine (session logs, settings) the program reads,
// and a table with one value per tool.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/model/RawEnum.h"

namespace meterly {

enum class LocalTool { codex, claudeCode };

template <>
struct EnumTraits<LocalTool> {
  static constexpr std::array cases{LocalTool::codex, LocalTool::claudeCode};
  static constexpr auto names = std::to_array<std::string_view>({"codex", "claudeCode"});
};
static_assert(enumTraitsAgree<LocalTool>(),
              "LocalTool.h: EnumTraits<LocalTool> needs one case and one name per LocalTool, in "
              "declaration order");

namespace detail {

// The place of `tool` among the cases; the build stops when it is not listed there.
template <LocalTool tool>
constexpr std::size_t listedPlace() {
  using Traits = EnumTraits<LocalTool>;
  constexpr std::size_t place = [] {
    std::size_t i = 0;
    while (i < Traits::cases.size() && Traits::cases[i] != tool) ++i;
    return i;
  }();
  static_assert(place < Traits::cases.size(), "every LocalTool is listed in EnumTraits<LocalTool>::cases");
  return place;
}

}  // namespace detail

// The place of a tool in a per-tool table: its place among the cases.
constexpr std::size_t toolIndex(LocalTool tool) {
  switch (tool) {
    case LocalTool::codex: return detail::listedPlace<LocalTool::codex>();
    case LocalTool::claudeCode: return detail::listedPlace<LocalTool::claudeCode>();
  }
  return 0;
}

// One value per tool, looked up by the tool.
template <typename T>
struct PerTool {
  std::array<T, EnumTraits<LocalTool>::cases.size()> values{};

  constexpr T& operator[](LocalTool tool) { return values[toolIndex(tool)]; }
  constexpr const T& operator[](LocalTool tool) const { return values[toolIndex(tool)]; }
  constexpr auto begin() { return values.begin(); }
  constexpr auto end() { return values.end(); }

  // Every tool's value set to `value`.
  static constexpr PerTool filled(const T& value) {
    PerTool table;
    table.values.fill(value);
    return table;
  }
};

}  // namespace meterly
