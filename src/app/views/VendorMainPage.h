#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/Theme.h"
#include "app/views/PanelPageView.h"
#include "core/alerts/ActiveWindowAlert.h"
#include "core/model/OfficialRadarSnapshot.h"
#include "core/model/ProviderSnapshot.h"

namespace meterly {

class AccountDetailsCard;
class AppSettings;
class CompactUnconfiguredRow;
class CoreUsageCard;
class OfficialRadarCard;
class TextLabel;
class UsageStore;

// Which cards the main page shows for a vendor.
struct MainPagePlan {
  std::optional<Vendor> vendor;                  // absent: every source is off
  std::vector<ProviderKind> cardKinds;           // one usage card each
  std::vector<ProviderSnapshot> vendorSnapshots;  // the account card's input
  std::vector<ProviderKind> unconfiguredKinds;   // one compact row each
  bool accountCardShown = false;
  bool radarShown = false;

  static MainPagePlan make(std::optional<Vendor> activeVendor,
                           const std::function<bool(ProviderKind)>& isEnabled,
                           const std::map<ProviderKind, ProviderSnapshot>& snapshots,
                           bool showRadar);
};

// What the main page is drawn from.
struct MainPageInput {
  MainPagePlan plan;
  std::map<ProviderKind, ProviderSnapshot> snapshots;
  std::optional<OfficialRadarSnapshot> radar;  // the vendor's
  std::map<ProviderKind, std::vector<ActiveWindowAlert>> activeAlerts;  // most severe first
  bool highlightRadar = false;
  Theme theme;
  std::string creditsURL;
  std::string renewURL;
};

// The main page: the vendor's usage cards, the account card, the compact rows of sources to
// configure and the radar card, ending in a 1-pt anchor the footer scrolls to. It holds one
// card and one compact row per source and shows those of the vendor.
class VendorMainPage : public QWidget {
  Q_OBJECT

 public:
  explicit VendorMainPage(QWidget* parent = nullptr);
  explicit VendorMainPage(const MainPageInput& input, QWidget* parent = nullptr);

  void setInput(const MainPageInput& input);
  const MainPageInput& input() const { return input_; }

  // The outside shop's pages: its root page and its credits page; empty when no shop is set.
  static std::string shopRenewURL();
  static std::string shopCreditsURL();

  // The usage card of a kind (shown or not).
  CoreUsageCard* card(ProviderKind kind) const;
  CompactUnconfiguredRow* compactRow(ProviderKind kind) const;
  AccountDetailsCard* accountSection() const { return account_; }
  OfficialRadarCard* radarSection() const { return radar_; }
  QWidget* bottomAnchor() const { return bottom_; }

 signals:
  void openTokenDetail(meterly::ProviderKind kind);
  void openSettings();  // the alert thresholds and the compact rows lead there

 private:
  MainPageInput input_;
  TextLabel* allOff_;
  std::map<ProviderKind, CoreUsageCard*> cards_;
  AccountDetailsCard* account_;
  std::map<ProviderKind, CompactUnconfiguredRow*> compactRows_;
  OfficialRadarCard* radar_;
  QWidget* bottom_;
};

// The main page in the panel's stack: the store's and the settings' state for the active
// vendor, drawn by a VendorMainPage.
class MainPage : public PanelPageView {
  Q_OBJECT

 public:
  MainPage(UsageStore* store, AppSettings* settings, QWidget* parent = nullptr);

  void setInput(const PageInput& input) override;
  VendorMainPage* view() const { return view_; }

  // The main page's input from the store and the settings.
  static MainPageInput inputFor(const UsageStore& store, const AppSettings& settings,
                                const PageInput& page);

 private:
  QPointer<UsageStore> store_;
  QPointer<AppSettings> settings_;
  VendorMainPage* view_;
};

}  // namespace meterly
