#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "app/views/PanelPage.h"

namespace meterly {

class AppSettings;
class PanelPageView;
class UsageStore;

// The store state that makes the header's refresh button busy (disabled, with a spinner) on a
// page.
enum class PageBusy {
  refreshing,          // a refresh of every source runs
  loadingTokenDetail,  // the token detail source shown is loading
  diagnosing,          // the vendor's diagnosis runs
};

// What the header's refresh button does on a page.
enum class PageRefresh {
  refreshAll,          // refresh every source
  recountTokenDetail,  // reload the token detail source shown, forced
  rediagnose,          // diagnose the vendor again, fetching its radar again too
};

// The colour of the page's icon in the header.
enum class PageTint {
  menuBar,       // the tray label's alert colour, else the vendor's accent
  vendorAccent,  // the vendor's accent
  info,          // the theme's info colour
};

// The leading element of the footer on a page.
enum class FooterLead {
  statusPill,  // the status pill while the radar is on and a vendor is active, else the note
  back,        // the way back to the main page
  note,        // the fixed note
};

// The dot a page's header button carries while its page is not shown.
enum class HeaderDot {
  none,       // never a dot
  diagnosis,  // the vendor's last diagnosis: warning or danger
  update,     // an update is available
};

// Where a page's header button sits in the row of icon buttons.
enum class HeaderPlace { beforeRefresh, afterRefresh };

// A header button that opens its page and, on it, leads back to the main page.
struct PageHeaderButton {
  std::string_view symbol;        // "gearshape"
  std::string_view help;          // tooltip and accessible name: "设置"
  std::string_view activeSymbol;  // on its page
  std::string_view activeHelp;    // on its page: "返回面板"
  HeaderDot dot;
  // Shows a spinner while the page's busy state holds and another page is shown.
  bool spinsWhileBusy;
  HeaderPlace place;
};

// Everything the panel's header, footer and root view need to know about one page. A new page
// is its view (a PanelPageView) plus one row of the table.
struct PanelPageRow {
  PanelPage page;
  std::string_view title;  // "设置"
  std::string_view icon;   // the header's symbol; empty: the tray's symbol
  PageTint tint;
  PageBusy busy;
  PageRefresh refresh;
  std::string_view refreshHelp;  // the refresh button's tooltip: "立即刷新"

  // The chrome around the page.
  bool vendorTabs;     // the vendor tabs show (when a vendor is enabled)
  bool updateBanner;   // the update banner shows (when an update is offered)
  bool headerBack;     // a back button leads the header row
  bool refreshTime;    // the header shows the time of the last refresh
  FooterLead footer;
  // The page shows the selected vendor: a switch of vendor starts it at the top, fading in.
  bool followsVendor;
  std::optional<PageHeaderButton> button;

  // Makes the page's view, on the page's first visit. Store and settings may be null (tests).
  PanelPageView* (*make)(UsageStore* store, AppSettings* settings);
};

namespace PanelPages {

// Every page, in the order of the enumeration.
std::span<const PanelPageRow> all();
const PanelPageRow& of(PanelPage page);

}  // namespace PanelPages

}  // namespace meterly
