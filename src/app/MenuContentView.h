#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Theme.h"
#include "app/views/PanelPage.h"
#include "app/views/PanelPageView.h"
#include "core/model/AppearanceMode.h"
#include "core/model/ProviderKind.h"

class QPropertyAnimation;
class QScrollArea;
class QStackedWidget;

namespace meterly {

class AppSettings;
class PanelFooter;
class PanelHeader;
class Surface;
class UpdateBannerView;
class UsageStore;
class VendorMainPage;
class VendorTabs;

// The panel's root: header, vendor tabs, update banner, the page area (a stack of pages, each in
// a scroll area of its own, whose height follows the page shown), a rule and the footer, on the
// panel's background. It owns the navigation state (the page, the token detail source, the
// radar highlight); everything it shows comes from the store and the settings.
//
// Every part is made once, the pages other than the main page on their first visit. A change of
// the store, the settings or the desktop's colour scheme hands each part its new input, which
// changes what differs: nothing on screen is destroyed, so a click, the pointer's hover, the
// focus, typed text and the scroll position all survive.
//
// Tab and Shift+Tab go through the controls shown in reading order (ReadingOrder). Wherever the
// focus goes but by a click (Tab, a control that hides or turns itself off, the window given back
// the focus), every scroll area around it, the page's and the window's, scrolls it into view; a
// change of layout that takes it out of view later brings it back. A new page shows from its top,
// the window's scroll area too; one opened from a control of the page left takes the focus to its
// own first control, and going back to the main page, however, gives the focus back to the
// control that left it; both with the focus ring. Escape leads from a sub-page back to the main
// page in a window; a popup closes on it (PanelWindow). A click on a usage notification shows the
// main page of its vendor (the store selects the vendor).
class MenuContentView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int panelWidth = 312;
  static constexpr int inset = 12;
  static constexpr int minHeight = 200;
  static constexpr int maxHeight = 660;
  static constexpr int initialContentHeight = 380;
  static constexpr int highlightMs = 1200;

  MenuContentView(UsageStore* store, AppSettings* settings, QWidget* parent = nullptr);
  ~MenuContentView() override;

  PanelPage page() const { return page_; }
  ProviderKind tokenDetailSource() const { return tokenDetailSource_; }
  bool highlightRadar() const { return highlightRadar_; }
  int contentHeight() const { return contentHeight_; }
  int pageAreaHeight() const;
  Theme theme() const;

  // The theme of an appearance setting with the desktop's scheme and the alert settings.
  static Theme themeFor(AppearanceMode appearance, bool desktopIsDark, const UsageAlertConfig& alerts);
  // The page area's height for a measured content height: 200...660.
  static int pageAreaHeightFor(int contentHeight);
  // The token source a vendor switch shows on the token detail page: the vendor's first
  // enabled source, else its main one.
  static ProviderKind defaultTokenSource(Vendor vendor, const std::set<std::string>& disabled);

  // Puts a page into the stack in place of the one it had (or of the one it would make on the
  // page's first visit); the view takes the page.
  void installPage(PanelPage page, PanelPageView* view);
  // The page's view; a page not visited yet is made now.
  PanelPageView* pageView(PanelPage page);

  // What the controls do.
  void setPage(PanelPage page);
  void selectVendor(Vendor vendor);
  void openTokenDetail(ProviderKind kind);
  void refreshCurrentPage();
  void tapStatusPill();
  // The end of a highlight, 1.2 s after its tap; one that finds it ended already does nothing.
  void endRadarHighlight();
  // A new measurement of the page content; 0 and below are ignored. The page area follows it
  // within 200...660 px, and within what the screen leaves for it.
  void reportHeight(int height);

  // The parts (tests).
  PanelHeader* header() const { return header_; }
  VendorTabs* tabs() const { return tabs_; }
  UpdateBannerView* updateBanner() const { return banner_; }
  PanelFooter* footer() const { return footer_; }
  // The page shown and its scroll area.
  QWidget* pageContent() const;
  QScrollArea* pageArea() const;
  VendorMainPage* mainPage() const;

  // Hands every part its input from the store, the settings and the colour scheme now. Called on
  // each of their changes; public for tests.
  void render();
  // Whether the page shown is still fading in after a change of page or vendor.
  bool isFadingIn() const;
  // Ends the running fade-in at once, the page drawn whole as at its end (tests and renders,
  // which would otherwise catch it part-way or before it began).
  void finishFadeIn();

 signals:
  // Another page took the place of `left`.
  void pageLeft(meterly::PanelPage left);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct PageSlot {
    QScrollArea* area = nullptr;
    QWidget* inset = nullptr;  // the page, with the room of a focus ring round it
    PanelPageView* view = nullptr;
  };

  PanelPageView* makePage(PanelPage page) const;
  // The token detail page's refresh: its source's report is reloaded, forced.
  void recountTokenDetail();
  // The page's slot, made on first use.
  const PageSlot& slotOf(PanelPage page);
  PageSlot makeSlot(PanelPageView* view);
  void connectPage(PanelPageView* view);
  void renderChrome(const Theme& theme);
  PageInput pageInput(const Theme& theme) const;
  void showPageChange();
  // Every scroll area around the panel, the window's, at its top.
  void scrollWindowToTop();
  // Scrolls a control that took the focus into view in every scroll area around it, and keeps it
  // there while the layout changes.
  void showFocused(QWidget* focused);
  // The page's first control in reading order, else the header's way back; null if none.
  QWidget* firstControlOf(const PageSlot& slot);
  static void scrollIntoView(QWidget* widget);
  // Whether a widget lies whole inside every scroll area around it.
  static bool isInView(const QWidget* widget);
  // From now on a move or resize round `focused` (a control of the panel, or nothing) that takes
  // it out of view brings it back, unless the user scrolled it out of view.
  void keepInView(QWidget* focused);
  void checkKeptInView();
  QPointer<QWidget> kept_;
  std::vector<QPointer<QWidget>> keptChain_;  // the control and its parents up to the window
  std::vector<QMetaObject::Connection> keptScrolls_;
  bool keptInView_ = false;
  bool keepCheckPending_ = false;
  // The application's focus changes reach showFocused until this view starts to go: the widgets
  // it deletes give up their focus while it is no longer a MenuContentView.
  QMetaObject::Connection focusWatch_;
  void measure();
  void fitPageArea();
  Vendor shownVendor() const;  // the active vendor, or gpt
  // Whether the view is the content of the panel's popup (not of its window, nor on its own).
  bool inPopup() const;

  QPointer<UsageStore> store_;
  QPointer<AppSettings> settings_;

  PanelPage page_ = PanelPage::main;
  ProviderKind tokenDetailSource_ = ProviderKind::codex;
  int contentHeight_ = initialContentHeight;
  bool highlightRadar_ = false;
  // The page and vendor drawn last: a change of either starts at the top, fading in.
  std::optional<std::pair<PanelPage, Vendor>> shownKey_;
  // The fade-in of the page shown, while it runs.
  QPointer<QPropertyAnimation> fadeIn_;
  // The control that held the focus when the main page was left: it takes it back on the return.
  QPointer<QWidget> opener_;

  PanelHeader* header_;
  VendorTabs* tabs_;
  UpdateBannerView* banner_;
  QStackedWidget* pages_;
  std::map<PanelPage, PageSlot> slots_;
  Surface* rule_;
  PanelFooter* footer_;
};

}  // namespace meterly
