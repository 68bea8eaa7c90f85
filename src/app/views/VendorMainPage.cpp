#include "app/views/VendorMainPage.h"

#include "app/views/AccountDetailsCard.h"
#include "app/views/CompactUnconfiguredRow.h"
#include "app/views/CoreUsageCard.h"
#include "app/views/OfficialRadarCard.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/TextLabel.h"
#include "platform/Endpoints.h"

namespace meterly {

MainPagePlan MainPagePlan::make(std::optional<Vendor> activeVendor,
                                const std::function<bool(ProviderKind)>& isEnabled,
                                const std::map<ProviderKind, ProviderSnapshot>& snapshots,
                                bool showRadar) {
  MainPagePlan plan;
  plan.vendor = activeVendor;
  if (!activeVendor) return plan;
  for (ProviderKind kind : kinds(*activeVendor)) {
    if (!isEnabled(kind)) continue;
    const auto found = snapshots.find(kind);
    const ProviderSnapshot* snapshot = found == snapshots.end() ? nullptr : &found->second;
    if (snapshot != nullptr) plan.vendorSnapshots.push_back(*snapshot);
    const bool unconfigured = kind == ProviderKind::anthropicAPI && snapshot != nullptr &&
                              snapshot->state == SnapshotState::notConfigured;
    if (unconfigured) {
      plan.unconfiguredKinds.push_back(kind);
    } else {
      plan.cardKinds.push_back(kind);
    }
  }
  for (const ProviderSnapshot& snapshot : plan.vendorSnapshots) {
    if (snapshot.headline || !snapshot.expiries.empty() || !snapshot.accountNotes.empty()) {
      plan.accountCardShown = true;
    }
  }
  plan.radarShown = showRadar;
  return plan;
}

std::string VendorMainPage::shopRenewURL() {
  const std::string origin = Endpoints::origin("topUpShop");
  return origin.empty() ? std::string() : origin + "/";
}

std::string VendorMainPage::shopCreditsURL() {
  const std::string origin = Endpoints::origin("topUpShop");
  return origin.empty() ? std::string() : origin + "/credits.html";
}

VendorMainPage::VendorMainPage(const MainPageInput& input, QWidget* parent) : QWidget(parent) {
  const Theme& theme = input.theme;
  const MainPagePlan& plan = input.plan;
  auto* stack = vstack(this, 9);
  // Extra height stays below the last item.
  stack->setAlignment(Qt::AlignTop);

  if (!plan.vendor) {
    auto* hint = (new TextLabel(QStringLiteral("所有数据源都已关闭，点右上角齿轮开启。"),
                                panelFont(12), theme.textSecondary()))
                     ->wrapping();
    hint->setObjectName("allOff");
    hint->setAlignment(Qt::AlignCenter);
    hint->setContentsMargins(0, 24, 0, 24);
    stack->addWidget(hint);
    return;
  }
  const Vendor vendor = *plan.vendor;
  setObjectName(qs(rawValue(vendor)));

  for (ProviderKind kind : plan.cardKinds) {
    UsageCardInput card;
    card.vendor = vendor;
    card.kind = kind;
    if (const auto found = input.snapshots.find(kind); found != input.snapshots.end()) {
      card.snapshot = found->second;
    }
    if (input.activeAlerts) card.activeAlerts = input.activeAlerts(kind);
    card.accent = theme.vendorAccent(vendor);
    card.theme = theme;
    card.creditsURL = input.creditsURL;
    card.renewURL = input.renewURL;
    card.onOpenAlertSettings = input.onOpenSettings;
    if (input.onOpenTokenDetail) {
      const auto open = input.onOpenTokenDetail;
      card.onOpenTokenDetail = [open, kind] { open(kind); };
    }
    auto* view = new CoreUsageCard(std::move(card));
    view->setObjectName(qs(rawValue(kind)));
    stack->addWidget(view);
  }

  if (plan.accountCardShown) {
    account_ = new AccountDetailsCard(vendor, plan.vendorSnapshots, theme, input.renewURL);
    account_->setObjectName("account-section");
    stack->addWidget(account_);
  }

  for (ProviderKind kind : plan.unconfiguredKinds) {
    auto* compact = new CompactUnconfiguredRow(kind, theme, input.onOpenSettings);
    compact->setObjectName(qs(rawValue(kind)));
    stack->addWidget(compact);
  }

  if (plan.radarShown) {
    radar_ = new OfficialRadarCard(vendor, input.radar, input.highlightRadar, theme);
    radar_->setObjectName("radar-section");
    stack->addWidget(radar_);
  }

  bottom_ = new QWidget;
  bottom_->setObjectName("bottom-anchor");
  bottom_->setFixedHeight(1);
  stack->addWidget(bottom_);
}

}  // namespace meterly
