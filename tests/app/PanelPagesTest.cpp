// The page table: one row per page, and the header and footer showing what it says (the root
// view: MenuContentViewTest).
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "app/platform/SymbolIcons.h"
#include "app/views/PanelFooter.h"
#include "app/views/PanelHeader.h"
#include "app/views/PanelPages.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"

namespace meterly::test {
namespace {

// The page's raw value as a std::string, so SCOPED_TRACE and failure messages name the page that
// failed.
std::string nameOf(PanelPage page) { return std::string(rawValue(page)); }

TEST(PanelPagesTest, EveryPageHasOneRowThatLeadsBackToTheMainPage) {
  // The table must hold exactly one row per enum case; with the check below that of(page) returns
  // a row for that same page, a duplicated or missing row fails.
  ASSERT_EQ(PanelPages::all().size(), allCases<PanelPage>().size());
  for (PanelPage page : allCases<PanelPage>()) {
    SCOPED_TRACE(nameOf(page));
    const PanelPageRow& row = PanelPages::of(page);
    EXPECT_EQ(row.page, page);
    EXPECT_FALSE(row.title.empty());
    EXPECT_FALSE(row.refreshHelp.empty());
    EXPECT_NE(row.make, nullptr);
    // The button is optional. When it is there, all four texts must be non-empty, because the
    // header shows either the plain or the active symbol and help, depending on whether its page
    // is open.
    if (row.button) {
      for (std::string_view text : {row.button->symbol, row.button->help, row.button->activeSymbol,
                                    row.button->activeHelp}) {
        EXPECT_FALSE(text.empty());
      }
    }
    // A page other than the main page can be left from the chrome around it.
    if (page != PanelPage::main) {
      // At least one way out must exist: a page button in the header, the header's back button, or
      // a footer that leads with back.
      EXPECT_TRUE(row.button || row.headerBack || row.footer == FooterLead::back);
    }
  }
}

// A symbol missing from the icon table or the resources would leave its place blank without a
// word.
TEST(PanelPagesTest, EverySymbolARowNamesIsDrawn) {
  // An empty icon is skipped, because the header then falls back to the menu bar icon (see
  // HeaderShowsThePageRow). Both of the button's symbols are checked, since either one can be
  // shown.
  for (const PanelPageRow& row : PanelPages::all()) {
    SCOPED_TRACE(nameOf(row.page));
    std::vector<std::string_view> symbols;
    if (!row.icon.empty()) symbols.push_back(row.icon);
    if (row.button) {
      symbols.push_back(row.button->symbol);
      symbols.push_back(row.button->activeSymbol);
    }
    for (std::string_view symbol : symbols) {
      // The symbol is drawn at 16 px in black; a null image means the symbol could not be drawn at
      // all.
      EXPECT_FALSE(SymbolIcons::image(symbol, 16, Qt::black).isNull())
          << "\"" << symbol << "\" needs share/icons/symbols/" << symbol
          << ".svg, its line in share/resources.qrc and its row in src/app/platform/SymbolIcons.cpp";
    }
  }
}

// The header's busy flags, all set but the one of `busy` (or all clear but it).
PanelHeaderInput busyInput(PageBusy busy, bool onlyThis) {
  // With onlyThis true, only the flag that matches `busy` is set. With it false, every other flag
  // is set and the matching one is clear. For example, busy = diagnosing with onlyThis false gives
  // isRefreshing true, tokenLoading true and diagnosing false.
  PanelHeaderInput input;
  input.isRefreshing = (busy == PageBusy::refreshing) == onlyThis;
  input.tokenLoading = (busy == PageBusy::loadingTokenDetail) == onlyThis;
  input.diagnosing = (busy == PageBusy::diagnosing) == onlyThis;
  return input;
}

TEST(PanelPagesTest, HeaderShowsThePageRow) {
  Theme theme;
  theme.isDark = true;
  for (const PanelPageRow& row : PanelPages::all()) {
    SCOPED_TRACE(nameOf(row.page));
    // true: only the page's own work is running, so refresh must be disabled. false: every other
    // kind of work is running, so refresh must stay enabled. This shows the button reacts only to
    // the page's own work.
    for (bool busy : {true, false}) {
      PanelHeaderInput input = busyInput(row.busy, busy);
      input.page = row.page;
      input.theme = theme;
      // A critical alert, a diagnosis warning and an available update give every tint and every
      // kind of dot something to show.
      input.vendor = Vendor::antigravity;
      input.alertLevel = UsageAlertSeverity::critical;
      input.menuBarIcon = "gauge.with.dots.needle.100percent";
      input.lastRefresh = utc("2026-03-14T12:00:00Z");
      input.diagnosisDot = DiagnosisDot::warning;
      input.updateAvailable = true;
      PanelHeader header(input);

      EXPECT_EQ(textOf(&header, "title"), qs(row.title));
      EXPECT_EQ(find<SymbolIcon>(&header, "pageIcon")->name(),
                qs(row.icon.empty() ? std::string_view(input.menuBarIcon) : row.icon));
      QColor tint;
      switch (row.tint) {
        case PageTint::info: tint = theme.info(); break;
        case PageTint::vendorAccent: tint = theme.vendorAccent(Vendor::antigravity); break;
        // The menuBar tint follows the alert level, so with a critical alert it becomes the danger
        // colour.
        case PageTint::menuBar: tint = theme.danger(); break;  // the critical alert's colour
      }
      EXPECT_EQ(find<SymbolIcon>(&header, "pageIcon")->color(), tint);
      EXPECT_EQ(header.refreshButton()->toolTip(), qs(row.refreshHelp));
      EXPECT_EQ(header.refreshButton()->isEnabled(), !busy);
      EXPECT_EQ(!header.backButton()->isHidden(), row.headerBack);
      // find only returns shown children, so the last-refresh label must appear exactly when the
      // row asks for the refresh time.
      EXPECT_EQ(find(&header, "lastRefresh") != nullptr, row.refreshTime);

      for (const PanelPageRow& other : PanelPages::all()) {
        HeaderIconButton* button = header.pageButton(other.page);
        // Exactly the pages whose row has a button get one in the header. The ASSERT stops before
        // `other.button` is dereferenced below.
        ASSERT_EQ(button != nullptr, other.button.has_value()) << nameOf(other.page);
        if (button == nullptr) continue;
        const bool onIt = other.page == row.page;
        EXPECT_EQ(button->objectName(), qs(rawValue(other.page)));
        EXPECT_EQ(button->isActive(), onIt);
        EXPECT_EQ(button->symbol(), qs(onIt ? other.button->activeSymbol : other.button->symbol));
        EXPECT_EQ(button->toolTip(), qs(onIt ? other.button->activeHelp : other.button->help));
        EXPECT_EQ(button->accessibleName(), button->toolTip());
        // The dot tells of the page while it is not shown (the input has something for every
        // kind of dot to tell).
        EXPECT_EQ(button->dot().has_value(), !onIt && other.button->dot != HeaderDot::none);
      }
    }
  }
}

// Each kind of dot shows while there is something to tell, in the colour that tells it; a
// button without a dot never shows one.
TEST(PanelPagesTest, EachKindOfHeaderDotShowsWhatItTellsOf) {
  Theme theme;
  theme.isDark = false;
  struct Case {
    HeaderDot dot;
    DiagnosisDot diagnosis;
    bool updateAvailable;
    std::optional<QColor> shown;
  };
  // A none dot never shows, even with a danger diagnosis and an update. A diagnosis dot takes its
  // colour from the diagnosis level. An update dot shows in danger only while an update is
  // available.
  const Case cases[] = {
      {HeaderDot::none, DiagnosisDot::danger, true, std::nullopt},
      {HeaderDot::none, DiagnosisDot::none, false, std::nullopt},
      {HeaderDot::diagnosis, DiagnosisDot::danger, false, theme.danger()},
      {HeaderDot::diagnosis, DiagnosisDot::warning, true, theme.warning()},
      {HeaderDot::diagnosis, DiagnosisDot::none, true, std::nullopt},
      {HeaderDot::update, DiagnosisDot::none, true, theme.danger()},
      {HeaderDot::update, DiagnosisDot::danger, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.dot) << " " << static_cast<int>(c.diagnosis)
                                    << " " << c.updateAvailable);
    PanelHeaderInput input;
    input.theme = theme;
    input.diagnosisDot = c.diagnosis;
    input.updateAvailable = c.updateAvailable;
    // dotColor is static and works from the input alone; nullopt means no dot is drawn.
    EXPECT_EQ(PanelHeader::dotColor(c.dot, input), c.shown);
  }
}

TEST(PanelPagesTest, FooterLeadsWithWhatThePageRowSays) {
  for (const PanelPageRow& row : PanelPages::all()) {
    SCOPED_TRACE(nameOf(row.page));
    PanelFooterInput input;
    input.page = row.page;
    input.showRadar = true;
    input.activeVendor = Vendor::claude;
    PanelFooter footer(input);
    // The switch maps the row's footer lead to the object name of the part that must be shown. If
    // it matched no case, the lead would stay empty and no part would be expected.
    const char* lead = "";
    switch (row.footer) {
      case FooterLead::statusPill: lead = "statusPill"; break;
      case FooterLead::back: lead = "back"; break;
      case FooterLead::note: lead = "note"; break;
    }
    for (const char* name : {"statusPill", "back", "note"}) {
      // Exactly one of the three named parts is shown, the one that matches the lead. The other
      // two must be absent or hidden.
      EXPECT_EQ(find(&footer, name) != nullptr, std::string(name) == lead) << name;
    }
  }
}

}  // namespace
}  // namespace meterly::test
