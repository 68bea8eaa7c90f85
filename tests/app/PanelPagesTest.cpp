// The page table: one row per page, and the header and footer showing what it says (the root
// view: MenuContentViewTest).
#include <gtest/gtest.h>

#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "app/views/PanelFooter.h"
#include "app/views/PanelHeader.h"
#include "app/views/PanelPages.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"

namespace meterly::test {
namespace {

std::string nameOf(PanelPage page) { return std::string(rawValue(page)); }

TEST(PanelPagesTest, EveryPageHasOneRowThatLeadsBackToTheMainPage) {
  ASSERT_EQ(PanelPages::all().size(), allCases<PanelPage>().size());
  for (PanelPage page : allCases<PanelPage>()) {
    SCOPED_TRACE(nameOf(page));
    const PanelPageRow& row = PanelPages::of(page);
    EXPECT_EQ(row.page, page);
    EXPECT_FALSE(row.title.empty());
    EXPECT_FALSE(row.refreshHelp.empty());
    EXPECT_NE(row.make, nullptr);
    if (row.button) {
      for (std::string_view text : {row.button->symbol, row.button->help, row.button->activeSymbol,
                                    row.button->activeHelp}) {
        EXPECT_FALSE(text.empty());
      }
    }
    // A page other than the main page can be left from the chrome around it.
    if (page != PanelPage::main) {
      EXPECT_TRUE(row.button || row.headerBack || row.footer == FooterLead::back);
    }
  }
}

// The header's busy flags, all set but the one of `busy` (or all clear but it).
PanelHeaderInput busyInput(PageBusy busy, bool onlyThis) {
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
    for (bool busy : {true, false}) {
      PanelHeaderInput input = busyInput(row.busy, busy);
      input.page = row.page;
      input.theme = theme;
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
      const QColor tint = row.tint == PageTint::info           ? theme.info()
                          : row.tint == PageTint::vendorAccent ? theme.vendorAccent(Vendor::antigravity)
                                                               : theme.danger();
      EXPECT_EQ(find<SymbolIcon>(&header, "pageIcon")->color(), tint);
      EXPECT_EQ(header.refreshButton()->toolTip(), qs(row.refreshHelp));
      EXPECT_EQ(header.refreshButton()->isEnabled(), !busy);
      EXPECT_EQ(!header.backButton()->isHidden(), row.headerBack);
      EXPECT_EQ(find(&header, "lastRefresh") != nullptr, row.refreshTime);

      for (const PanelPageRow& other : PanelPages::all()) {
        HeaderIconButton* button = header.pageButton(other.page);
        ASSERT_EQ(button != nullptr, other.button.has_value()) << nameOf(other.page);
        if (button == nullptr) continue;
        const bool onIt = other.page == row.page;
        EXPECT_EQ(button->objectName(), qs(rawValue(other.page)));
        EXPECT_EQ(button->isActive(), onIt);
        EXPECT_EQ(button->symbol(), qs(onIt ? other.button->activeSymbol : other.button->symbol));
        EXPECT_EQ(button->toolTip(), qs(onIt ? other.button->activeHelp : other.button->help));
        EXPECT_EQ(button->accessibleName(), button->toolTip());
        // The dot and the spinner tell of the page while it is not shown.
        EXPECT_EQ(button->dot().has_value(), !onIt);
      }
    }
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
    const char* lead = row.footer == FooterLead::statusPill ? "statusPill"
                       : row.footer == FooterLead::back     ? "back"
                                                            : "note";
    for (const char* name : {"statusPill", "back", "note"}) {
      EXPECT_EQ(find(&footer, name) != nullptr, std::string(name) == lead) << name;
    }
  }
}

}  // namespace
}  // namespace meterly::test
