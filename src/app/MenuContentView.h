#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <set>
#include <string>

#include "app/Theme.h"
#include "app/views/PanelPage.h"
#include "core/model/AppearanceMode.h"
#include "core/model/ProviderKind.h"

class QScrollArea;
class QVBoxLayout;

namespace meterly {

class AppSettings;
class PanelFooter;
class PanelHeader;
class UpdateBannerView;
class UsageStore;
class VendorMainPage;
class VendorTabs;

// The panel's root: header, vendor tabs, update banner, a scrolling page area whose height
// follows its page, a rule and the footer, on the panel's background. It owns the navigation
// state (the page, the token detail source, the radar highlight); everything it shows comes
// from the store and the settings, and it redraws itself when either publishes a change.
class MenuContentView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int panelWidth = 312;
  static constexpr int inset = 12;
  static constexpr int minHeight = 200;
  static constexpr int maxHeight = 660;
  static constexpr int initialContentHeight = 380;

  MenuContentView(UsageStore* store, AppSettings* settings, QWidget* parent = nullptr);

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
  // The token source a vendor switch shows on the token detail page.
  static ProviderKind defaultTokenSource(Vendor vendor, const std::set<std::string>& disabled);

  // What the controls do.
  void setPage(PanelPage page);
  void selectVendor(Vendor vendor);
  void openTokenDetail(ProviderKind kind);
  void refreshCurrentPage();
  void tapStatusPill();
  // A new measurement of the page content; 0 and below are ignored. The page area follows it
  // within 200...660 px, and within what the screen leaves for it.
  void reportHeight(int height);

  // The parts as drawn now (tests).
  PanelHeader* header() const { return header_; }
  VendorTabs* tabs() const { return tabs_; }
  UpdateBannerView* updateBanner() const { return banner_; }
  PanelFooter* footer() const { return footer_; }
  QWidget* pageContent() const;
  VendorMainPage* mainPage() const;
  QScrollArea* pageArea() const { return area_; }
  // Applies a pending redraw at once (tests; the event loop does it otherwise).
  void flush();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scheduleRedraw();
  void redraw();
  void redrawChrome(const Theme& theme);
  void redrawPage(const Theme& theme);
  QWidget* buildPage(const Theme& theme);
  void measure();
  void fitPageArea();
  void applyHighlight();
  std::string pageKey() const;
  Vendor shownVendor() const;  // the active vendor, or gpt

  QPointer<UsageStore> store_;
  QPointer<AppSettings> settings_;

  PanelPage page_ = PanelPage::main;
  ProviderKind tokenDetailSource_ = ProviderKind::codex;
  int contentHeight_ = initialContentHeight;
  bool highlightRadar_ = false;

  bool redrawPending_ = false;
  std::string shownPageKey_;
  QVBoxLayout* chromeTop_ = nullptr;
  QVBoxLayout* chromeBottom_ = nullptr;
  PanelHeader* header_ = nullptr;
  VendorTabs* tabs_ = nullptr;
  UpdateBannerView* banner_ = nullptr;
  PanelFooter* footer_ = nullptr;
  QWidget* rule_ = nullptr;
  QScrollArea* area_ = nullptr;
};

}  // namespace meterly
