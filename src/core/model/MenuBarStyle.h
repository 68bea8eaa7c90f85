#pragma once

#include <array>
#include <string_view>

#include "core/model/RawEnum.h"

namespace meterly {

// How the tray label is built: the selected vendor's remaining quota, one figure per vendor, the
// highest use overall, or the symbol alone. Raw values are persisted.
enum class MenuBarStyle { selectedVendor, perVendor, maxOnly, iconOnly };

template <>
struct EnumTraits<MenuBarStyle> {
  static constexpr std::array cases{MenuBarStyle::selectedVendor, MenuBarStyle::perVendor,
                                    MenuBarStyle::maxOnly, MenuBarStyle::iconOnly};
  static constexpr auto names =
      std::to_array<std::string_view>({"selectedVendor", "perVendor", "maxOnly", "iconOnly"});
};
static_assert(enumTraitsAgree<MenuBarStyle>(),
              "MenuBarStyle.h: EnumTraits<MenuBarStyle> needs one case and one name per "
              "enumerator, in declaration order");

}  // namespace meterly
