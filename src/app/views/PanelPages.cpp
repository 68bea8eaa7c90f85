/*
 * Holds the single table that describes every panel page and looks rows up by page. Each row gives
 * the title, header icon and tint, busy state, refresh action, surrounding chrome, header button
 * and view factory. A compile-time check ties row i to the enumerator whose value is i, so `of`
 * can index the array directly instead of searching. Header, footer and root view read their
 * per-page behaviour from these rows, and the root calls a row's `make` to create the page's view.
 */
#include "app/views/PanelPages.h"

#include <array>
#include <cstddef>

#include "app/views/UnavailablePage.h"
#include "app/views/VendorMainPage.h"
#include "app/views/diagnostics/DiagnosticsView.h"
#include "app/views/settings/SettingsPage.h"
#include "app/views/tokens/TokenDetailPage.h"

namespace meterly {
namespace {

// Designated initializers must follow the field order of PanelPageRow, and rows must follow the
// enumeration order, which rowsInOrder checks at compile time; an empty `icon` makes the header
// use the tray's symbol.
constexpr std::array kRows{
    PanelPageRow{
        .page = PanelPage::main,
        .title = "Meterly",
        .icon = {},
        .tint = PageTint::menuBar,
        .busy = PageBusy::refreshing,
        .refresh = PageRefresh::refreshAll,
        .refreshHelp = "立即刷新",
        .vendorTabs = true,
        .updateBanner = true,
        .headerBack = false,
        .refreshTime = true,
        .footer = FooterLead::statusPill,
        .followsVendor = true,
        .button = std::nullopt,
        .make = [](UsageStore* store, AppSettings* settings) -> PanelPageView* {
          // Captureless lambdas convert to the plain function pointer the row stores; store and
          // settings are passed on to the page as given.
          return new MainPage(store, settings);
        },
    },
    PanelPageRow{
        .page = PanelPage::tokenDetail,
        .title = "Token 用量",
        .icon = "chart.bar.xaxis",
        .tint = PageTint::vendorAccent,
        .busy = PageBusy::loadingTokenDetail,
        .refresh = PageRefresh::recountTokenDetail,
        .refreshHelp = "重新统计日志",
        .vendorTabs = true,
        .updateBanner = false,
        .headerBack = true,
        .refreshTime = false,
        .footer = FooterLead::back,
        .followsVendor = true,
        .button = std::nullopt,  // opened from the main page's cards
        .make = [](UsageStore* store, AppSettings* settings) -> PanelPageView* {
          return new TokenDetailPage(store, settings);
        },
    },
    PanelPageRow{
        .page = PanelPage::diagnostics,
        .title = "降智排查",
        .icon = "stethoscope",
        .tint = PageTint::info,
        .busy = PageBusy::diagnosing,
        .refresh = PageRefresh::rediagnose,
        .refreshHelp = "重新体检",
        .vendorTabs = true,
        .updateBanner = false,
        .headerBack = false,
        .refreshTime = false,
        .footer = FooterLead::back,
        .followsVendor = true,
        // The page starts a diagnosis of a vendor without a report as it comes on screen.
        .button =
            PageHeaderButton{
                .symbol = "stethoscope",
                .help = "AI 降智排查（纯只读 0 Token）",
                .activeSymbol = "stethoscope",
                .activeHelp = "返回额度面板",
                .dot = HeaderDot::diagnosis,
                .spinsWhileBusy = true,
                .place = HeaderPlace::beforeRefresh,
            },
        .make = [](UsageStore* store, AppSettings*) -> PanelPageView* {
          // This factory passes only the store; its settings argument is ignored.
          return new DiagnosticsPage(store);
        },
    },
    PanelPageRow{
        .page = PanelPage::settings,
        .title = "设置",
        .icon = {},
        .tint = PageTint::menuBar,
        .busy = PageBusy::refreshing,
        .refresh = PageRefresh::refreshAll,
        .refreshHelp = "立即刷新",
        .vendorTabs = false,
        .updateBanner = false,
        .headerBack = false,
        .refreshTime = false,
        .footer = FooterLead::note,
        // The same for every vendor: a source switched off there (which may change the active
        // vendor) leaves the page where it is.
        .followsVendor = false,
        .button =
            PageHeaderButton{
                .symbol = "gearshape",
                .help = "设置",
                .activeSymbol = "checkmark",
                .activeHelp = "返回面板",
                .dot = HeaderDot::update,
                .spinsWhileBusy = false,
                .place = HeaderPlace::afterRefresh,
            },
        .make = [](UsageStore* store, AppSettings* settings) -> PanelPageView* {
          // The row allows null store or settings, so with either missing a placeholder page takes
          // the place of SettingsPage, which is only made with both.
          if (store == nullptr || settings == nullptr) return new UnavailablePage;
          return new SettingsPage(store, settings);
        },
    },
};

// Row i is the page of case i, and the cases are the enumeration's values in order, so a page's
// row is found by its value.
constexpr bool rowsInOrder() {
  // Both the count and each position are compared: with cases {main, tokenDetail, diagnostics,
  // settings}, index 2 must hold diagnostics, and diagnostics' underlying value must also be 2.
  const auto& cases = allCases<PanelPage>();
  if (cases.size() != kRows.size()) return false;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A reordered row, a reordered enumerator or a new enumerator without a row makes this return
    // false and the static_assert below fail the build.
    if (static_cast<std::size_t>(cases[i]) != i || kRows[i].page != cases[i]) return false;
  }
  return true;
}
static_assert(rowsInOrder(),
              "PanelPages.cpp: kRows needs one row per PanelPage, in the order of the enumeration "
              "and of EnumTraits<PanelPage> in PanelPage.h");

}  // namespace

namespace PanelPages {

// The span views the static array, so it stays valid for the whole run.
std::span<const PanelPageRow> all() { return kRows; }

const PanelPageRow& of(PanelPage page) {
  // Indexing directly is correct because rowsInOrder holds; a value outside the enumeration, such
  // as one cast from an integer, gets the main page's row instead of a read past the array.
  const auto index = static_cast<std::size_t>(page);
  return index < kRows.size() ? kRows[index] : kRows.front();
}

}  // namespace PanelPages

}  // namespace meterly
