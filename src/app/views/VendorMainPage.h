#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/Theme.h"
#include "core/alerts/ActiveWindowAlert.h"
#include "core/model/OfficialRadarSnapshot.h"
#include "core/model/ProviderSnapshot.h"

namespace meterly {

class OfficialRadarCard;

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

// What the main page is built from.
struct MainPageInput {
  MainPagePlan plan;
  std::map<ProviderKind, ProviderSnapshot> snapshots;
  std::optional<OfficialRadarSnapshot> radar;  // the vendor's
  std::function<std::vector<ActiveWindowAlert>(ProviderKind)> activeAlerts;
  bool highlightRadar = false;
  Theme theme;
  std::string creditsURL;
  std::string renewURL;
  std::function<void(ProviderKind)> onOpenTokenDetail;
  std::function<void()> onOpenSettings;  // alert thresholds and the compact row
};

// The main page: the vendor's usage cards, the account card, the compact rows of sources to
// configure and the radar card, ending in a 1-pt anchor the footer scrolls to.
class VendorMainPage : public QWidget {
  Q_OBJECT

 public:
  explicit VendorMainPage(const MainPageInput& input, QWidget* parent = nullptr);

  // The outside shop's pages: its root page and its credits page; empty when no shop is set.
  static std::string shopRenewURL();
  static std::string shopCreditsURL();

  QWidget* accountSection() const { return account_; }
  OfficialRadarCard* radarSection() const { return radar_; }
  QWidget* bottomAnchor() const { return bottom_; }

 private:
  QWidget* account_ = nullptr;
  OfficialRadarCard* radar_ = nullptr;
  QWidget* bottom_ = nullptr;
};

}  // namespace meterly
