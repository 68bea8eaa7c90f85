/*
 * Turns the store's and the settings' state into what the main page shows for the active vendor,
 * and shows it. MainPagePlan::make sorts the vendor's enabled sources into full usage cards or
 * compact rows and decides whether the account and radar cards appear. VendorMainPage builds one
 * widget of each kind for every ProviderKind up front; setInput only toggles their visibility and
 * passes each shown widget its input. MainPage::inputFor gathers snapshots, the radar, alerts and
 * shop URLs into a MainPageInput around that plan, and MainPage::setInput hands it to the view.
 */
#include "app/views/VendorMainPage.h"

#include "app/AppSettings.h"
#include "app/UsageStore.h"
#include "app/views/AccountDetailsCard.h"
#include "app/views/CompactUnconfiguredRow.h"
#include "app/views/CoreUsageCard.h"
#include "app/views/OfficialRadarCard.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/TextLabel.h"
#include "platform/Endpoints.h"
#include "core/model/SourceTraits.h"

namespace meterly {

MainPagePlan MainPagePlan::make(std::optional<Vendor> activeVendor,
                                const std::function<bool(ProviderKind)>& isEnabled,
                                const std::map<ProviderKind, ProviderSnapshot>& snapshots,
                                bool showRadar) {
  MainPagePlan plan;
  plan.vendor = activeVendor;
  // With no active vendor the plan keeps empty lists and both flags false, which the view turns
  // into the all-off message alone.
  if (!activeVendor) return plan;
  for (ProviderKind kind : kinds(*activeVendor)) {
    if (!isEnabled(kind)) continue;
    const auto found = snapshots.find(kind);
    // A kind can be enabled yet have no snapshot in the map; it then adds nothing to
    // vendorSnapshots.
    const ProviderSnapshot* snapshot = found == snapshots.end() ? nullptr : &found->second;
    if (snapshot != nullptr) plan.vendorSnapshots.push_back(*snapshot);
    // A kind without a snapshot always gets a full card, even when its traits ask for a compact
    // row; only a present snapshot in the notConfigured state sends it to the compact list.
    const bool unconfigured = sourceTraits(kind).compactWhenNotConfigured && snapshot != nullptr &&
                              snapshot->state == SnapshotState::notConfigured;
    if (unconfigured) {
      plan.unconfiguredKinds.push_back(kind);
    } else {
      plan.cardKinds.push_back(kind);
    }
  }
  // The account card appears when any collected snapshot, whether it feeds a card or a compact
  // row, has a headline, expiries or account notes.
  for (const ProviderSnapshot& snapshot : plan.vendorSnapshots) {
    if (snapshot.headline || !snapshot.expiries.empty() || !snapshot.accountNotes.empty()) {
      plan.accountCardShown = true;
    }
  }
  // Copies the setting as is; it does not check whether a radar snapshot exists.
  plan.radarShown = showRadar;
  return plan;
}

std::string VendorMainPage::shopRenewURL() {
  const std::string origin = Endpoints::origin("topUpShop");
  // An empty origin gives an empty URL, not a bare "/"; an origin O gives O followed by "/".
  return origin.empty() ? std::string() : origin + "/";
}

std::string VendorMainPage::shopCreditsURL() {
  const std::string origin = Endpoints::origin("topUpShop");
  // Same rule as the renew URL: O gives O followed by "/credits.html", an empty origin gives
  // empty.
  return origin.empty() ? std::string() : origin + "/credits.html";
}

VendorMainPage::VendorMainPage(QWidget* parent) : QWidget(parent) {
  // Widgets are added in page order: all-off label, every usage card, account card, every compact
  // row, radar card, bottom anchor. A kind's position never changes; setInput only hides the kinds
  // that are not needed.
  auto* stack = vstack(this, 9);

  allOff_ = (new TextLabel(QStringLiteral("所有数据源都已关闭，点右上角齿轮开启。"), panelFont(12), {}))
                ->wrapping();
  allOff_->setObjectName("allOff");
  allOff_->setAlignment(Qt::AlignCenter);
  allOff_->setContentsMargins(0, 24, 0, 24);
  stack->addWidget(allOff_);

  for (ProviderKind kind : allCases<ProviderKind>()) {
    auto* card = new CoreUsageCard;
    // A card and its kind's compact row share the same object name and differ only by type.
    card->setObjectName(qs(rawValue(kind)));
    connect(card, &CoreUsageCard::openTokenDetail, this, &VendorMainPage::openTokenDetail);
    connect(card, &CoreUsageCard::openAlertSettings, this, &VendorMainPage::openSettings);
    stack->addWidget(card);
    cards_[kind] = card;
  }

  account_ = new AccountDetailsCard;
  account_->setObjectName("account-section");
  stack->addWidget(account_);

  for (ProviderKind kind : allCases<ProviderKind>()) {
    auto* compact = new CompactUnconfiguredRow(kind);
    compact->setObjectName(qs(rawValue(kind)));
    connect(compact, &QAbstractButton::clicked, this, &VendorMainPage::openSettings);
    stack->addWidget(compact);
    compactRows_[kind] = compact;
  }

  radar_ = new OfficialRadarCard;
  radar_->setObjectName("radar-section");
  stack->addWidget(radar_);

  bottom_ = new QWidget;
  bottom_->setObjectName("bottom-anchor");
  bottom_->setFixedHeight(1);
  stack->addWidget(bottom_);
  // Runs last because setInput dereferences every widget created above; the default input_ has no
  // vendor, so only the all-off label starts visible.
  setInput(input_);
}

VendorMainPage::VendorMainPage(const MainPageInput& input, QWidget* parent)
    : VendorMainPage(parent) {
  // The delegating constructor has already shown the empty state; this replaces it with the given
  // input.
  setInput(input);
}

// Both lookups use at(), which throws for a kind not in the map; the constructor fills both maps
// for every case of allCases.
CoreUsageCard* VendorMainPage::card(ProviderKind kind) const { return cards_.at(kind); }

CompactUnconfiguredRow* VendorMainPage::compactRow(ProviderKind kind) const {
  return compactRows_.at(kind);
}

void VendorMainPage::setInput(const MainPageInput& input) {
  // Kept so that input() returns what is currently drawn.
  input_ = input;
  const Theme& theme = input.theme;
  const MainPagePlan& plan = input.plan;
  setObjectName(plan.vendor ? qs(rawValue(*plan.vendor)) : QString());

  allOff_->setVisible(!plan.vendor);
  allOff_->setColor(theme.textSecondary());
  const auto listed = [](const std::vector<ProviderKind>& list, ProviderKind kind) {
    return std::find(list.begin(), list.end(), kind) != list.end();
  };

  // Hidden cards are not updated and keep their last input until they are shown again.
  for (const auto& [kind, card] : cards_) {
    const bool shown = plan.vendor && listed(plan.cardKinds, kind);
    card->setVisible(shown);
    if (!shown) continue;
    UsageCardInput cardInput;
    cardInput.vendor = *plan.vendor;
    cardInput.kind = kind;
    // With no snapshot for the kind, cardInput keeps its default snapshot.
    if (const auto found = input.snapshots.find(kind); found != input.snapshots.end()) {
      cardInput.snapshot = found->second;
    }
    if (const auto found = input.activeAlerts.find(kind); found != input.activeAlerts.end()) {
      cardInput.activeAlerts = found->second;
    }
    cardInput.accent = theme.vendorAccent(*plan.vendor);
    cardInput.theme = theme;
    cardInput.creditsURL = input.creditsURL;
    cardInput.renewURL = input.renewURL;
    card->setInput(cardInput);
  }

  account_->setVisible(plan.vendor && plan.accountCardShown);
  if (plan.vendor && plan.accountCardShown) {
    // The account card receives input only while it is shown, so a hidden one can hold stale data.
    account_->setInput({*plan.vendor, plan.vendorSnapshots, theme, input.renewURL});
  }

  for (const auto& [kind, compact] : compactRows_) {
    compact->setVisible(plan.vendor && listed(plan.unconfiguredKinds, kind));
    // The theme is applied to every compact row, hidden or not, so a row is already restyled when
    // it next appears.
    compact->setTheme(theme);
  }

  radar_->setVisible(plan.vendor && plan.radarShown);
  // Radar input is passed whenever there is a vendor, even when the setting hides the card.
  if (plan.vendor) radar_->setInput({*plan.vendor, input.radar, input.highlightRadar, theme});
  bottom_->setVisible(plan.vendor.has_value());
}

MainPage::MainPage(UsageStore* store, AppSettings* settings, QWidget* parent)
    : PanelPageView(parent), store_(store), settings_(settings), view_(new VendorMainPage) {
  vstack(this, 0)->addWidget(view_);
  connect(view_, &VendorMainPage::openTokenDetail, this, &PanelPageView::openTokenDetail);
  connect(view_, &VendorMainPage::openSettings, this, [this] { emit navigate(PanelPage::settings); });
}

MainPageInput MainPage::inputFor(const UsageStore& store, const AppSettings& settings,
                                 const PageInput& page) {
  MainPageInput input;
  // The plan is built from this copy, so the plan's vendorSnapshots and the page's snapshots come
  // from the same read of the store.
  input.snapshots = store.snapshots();
  input.plan = MainPagePlan::make(
      page.activeVendor, [&settings](ProviderKind kind) { return settings.isEnabled(kind); },
      input.snapshots, settings.get<Setting::showRadar>());
  if (page.activeVendor) {
    if (const auto it = store.radars().find(*page.activeVendor); it != store.radars().end()) {
      // When the store has no radar for the vendor, input.radar stays empty.
      input.radar = it->second;
    }
  }
  // One time value is taken so that every kind's alerts are judged against the same moment.
  const Date now = store.now();
  // Alerts are fetched only for full cards; compact-row kinds get no entry. This requires the plan
  // to be built first.
  for (ProviderKind kind : input.plan.cardKinds) input.activeAlerts[kind] = store.activeAlerts(kind, now);
  input.highlightRadar = page.highlightRadar;
  input.theme = page.theme;
  input.creditsURL = VendorMainPage::shopCreditsURL();
  input.renewURL = VendorMainPage::shopRenewURL();
  return input;
}

void MainPage::setInput(const PageInput& input) {
  // Does nothing once the store or the settings are gone, and keeps the last drawn input.
  if (store_ == nullptr || settings_ == nullptr) return;
  view_->setInput(inputFor(*store_, *settings_, input));
}

}  // namespace meterly
