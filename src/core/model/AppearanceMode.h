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
  static constexpr std::array<std::string_view, 3> names{"system", "dark", "light"};
};

}  // namespace meterly
