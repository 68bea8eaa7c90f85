#pragma once

namespace meterly {

// The pages of the panel.
enum class PanelPage { main, tokenDetail, diagnostics, settings };

}  // namespace meterly
