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
  static constexpr auto names =
      std::to_array<std::string_view>({"main", "tokenDetail", "diagnostics", "settings"});
};
static_assert(enumTraitsAgree<PanelPage>(),
              "PanelPage.h: EnumTraits<PanelPage> needs one case and one name per "
              "enumerator, in declaration order");

}  // namespace meterly
