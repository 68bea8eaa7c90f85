#pragma once

#include <array>
#include <string_view>

#include "core/model/RawEnum.h"

namespace meterly {

// The pages of the panel. What each page is (title, icon, chrome, ...) is its row in
// app/views/PanelPages.h.
enum class PanelPage { main, tokenDetail, diagnostics, settings };

// In declaration order; the names are the object names of the page's controls.
template <>
struct EnumTraits<PanelPage> {
  static constexpr std::array cases{PanelPage::main, PanelPage::tokenDetail, PanelPage::diagnostics,
                                    PanelPage::settings};
  static constexpr std::array<std::string_view, 4> names{"main", "tokenDetail", "diagnostics",
                                                         "settings"};
};

}  // namespace meterly
