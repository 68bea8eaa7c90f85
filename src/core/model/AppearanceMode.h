/*
 * Declares the panel's colour-scheme choices with their case and name lists, and checks at compile
 * time that both lists follow the enumerator order.
 */
#pragma once

#include <array>
#include <string_view>

#include "core/model/RawEnum.h"

namespace meterly {

// The panel's colour scheme. Raw values are persisted.
enum class AppearanceMode { system, dark, light };

template <>
struct EnumTraits<AppearanceMode> {
  static constexpr std::array cases{AppearanceMode::system, AppearanceMode::dark,
                                    AppearanceMode::light};
  // Each name sits at its case's index in `cases`.
  static constexpr auto names = std::to_array<std::string_view>({"system", "dark", "light"});
};
static_assert(enumTraitsAgree<AppearanceMode>(),
              "AppearanceMode.h: EnumTraits<AppearanceMode> needs one case and one name per "
              "enumerator, in declaration order");

}  // namespace meterly
