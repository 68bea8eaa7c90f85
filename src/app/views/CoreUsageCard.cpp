/*
 * Builds the card's widget tree once in the constructor and redraws it from the stored
 * UsageCardInput on each setInput. setInput restyles the header first. It then shows either the
 * loading row, when there is no snapshot, or the parts drawn from the snapshot: callout, banner
 * slot, hero, quota rows and footer. The static CoreUsageCard rules decide what each part shows.
 * Token-detail clicks from the hero and footer leave as openTokenDetail with the current kind, and
 * the banner slot's openAlertSettings is relayed unchanged.
 */
#include "app/views/CoreUsageCard.h"

#include "app/views/AccountDetailsCard.h"
#include "app/views/CardBanners.h"
#include "app/views/KpiHero.h"
#include "app/views/QuotaRow.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/LoadingRow.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/RowList.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "core/model/SourceTraits.h"

namespace meterly {

CoreUsageCard::CoreUsageCard(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 9);

  // Header: accent bar, title, plan tag.
  QHBoxLayout* header = nullptr;
  // row() fills in header, which must happen before the header widgets below are added to it.
  stack->addWidget(row(6, &header));
  accentBar_ = new Surface({});
  accentBar_->setFixedSize(3, 13);
  header->addWidget(accentBar_);
  title_ = (new TextLabel({}, panelFont(12.5, Weight::semibold), {}))->oneLine();
  title_->setObjectName("title");
  header->addWidget(title_);
  addFlexibleSpace(header, 4);
  planTag_ = new PillLabel({}, panelFont(10, Weight::bold), {}, {}, 6, 1.5);
  planTag_->setObjectName("planTag");
  header->addWidget(planTag_);

  // Before the first snapshot.
  loading_ = new LoadingRow(QStringLiteral("正在读取数据…"), 12, 6);
  loading_->setObjectName("loading");
  stack->addWidget(loading_);

  // The status callout: the snapshot's message.
  callout_ = new Surface({});
  callout_->setObjectName("callout");
  auto* calloutLine = hstack(callout_, 6);
  callout_->pad(8, 7);
  auto* iconBox = new QWidget;
  auto* iconStack = vstack(iconBox, 0);
  iconStack->setContentsMargins(0, 1, 0, 0);
  calloutIcon_ = new SymbolIcon({}, 12, {});
  calloutIcon_->setObjectName("icon");
  iconStack->addWidget(calloutIcon_);
  iconStack->addStretch();
  calloutLine->addWidget(iconBox, 0, Qt::AlignTop);
  calloutText_ = (new TextLabel({}, panelFont(11.5), {}))->wrapping();
  calloutText_->setObjectName("text");
  calloutLine->addWidget(calloutText_, 1);
  stack->addWidget(callout_);

  bannerSlot_ = new BannerSlot;
  bannerSlot_->setObjectName("bannerSlot");
  stack->addWidget(bannerSlot_);
  connect(bannerSlot_, &BannerSlot::openAlertSettings, this, &CoreUsageCard::openAlertSettings);

  hero_ = new KpiHero;
  hero_->setObjectName("hero");
  stack->addWidget(hero_);

  QVBoxLayout* rows = nullptr;
  quotaRows_ = column(9, &rows);
  quotaRows_->setObjectName("quotaRows");
  // The RowList makes QuotaRows on demand through this factory and keeps them for later inputs.
  rows_ = std::make_unique<RowList<QuotaRow>>(rows, [] { return new QuotaRow; });
  stack->addWidget(quotaRows_);

  footer_ = new TokenSummaryFooter;
  footer_->setObjectName("tokenFooter");
  stack->addWidget(footer_);

  // The lambda reads input_.kind at click time, so after a later setInput the new kind is emitted.
  const auto openDetail = [this] { emit openTokenDetail(input_.kind); };
  connect(hero_, &KpiHero::openTokenDetail, this, openDetail);
  connect(footer_, &TokenSummaryFooter::openTokenDetail, this, openDetail);
  // This runs with the default input, which has no snapshot. The card starts with the loading row
  // shown and every snapshot part hidden.
  setInput(input_);
}

CoreUsageCard::CoreUsageCard(const UsageCardInput& input, QWidget* parent) : CoreUsageCard(parent) {
  setInput(input);
}

CoreUsageCard::~CoreUsageCard() = default;

void CoreUsageCard::setInput(const UsageCardInput& input) {
  input_ = input;
  // card refers to the stored copy, so the steps below stay correct when input is input_ itself,
  // as in the constructor's call.
  const UsageCardInput& card = input_;
  const Theme& theme = card.theme;
  setLook(cardLook(theme));
  pad(11, 11);

  accentBar_->setLook(SurfaceLook{card.accent, Qt::transparent, 0, 2});
  title_->setText(qs(meterly::title(card.kind)));
  title_->setColor(theme.textPrimary());
  // Without a snapshot there is no tag: the pill is hidden and its text emptied.
  const std::optional<std::string> tag =
      card.snapshot ? shortPlanTag(card.snapshot->headline) : std::nullopt;
  planTag_->setVisible(tag.has_value());
  planTag_->setText(qs(tag.value_or("")));
  planTag_->setColor(card.accent);
  planTag_->setFill(theme.tint(card.accent, 0.18, 0.12));

  loading_->setVisible(!card.snapshot);
  loading_->setColor(theme.textSecondary());

  const ProviderSnapshot* snapshot = card.snapshot ? &*card.snapshot : nullptr;
  // The callout is styled whenever there is a snapshot, but it is shown only when that snapshot
  // carries a message.
  callout_->setVisible(snapshot != nullptr && snapshot->message.has_value());
  if (snapshot != nullptr) {
    const CalloutStyle style = calloutStyle(snapshot->state, theme);
    SurfaceLook look;
    look.fill = theme.tint(style.color, 0.14, 0.10);
    look.outline = withOpacity(style.color, 0.3);
    look.radius = 7;
    callout_->setLook(look);
    calloutIcon_->setName(style.icon);
    calloutIcon_->setColor(style.color);
    calloutText_->setText(qs(snapshot->message));
    calloutText_->setColor(style.textColor);
  }

  // The parts below draw from the snapshot; without one they are hidden as they stand.
  bannerSlot_->setInput(card);
  hero_->setVisible(snapshot != nullptr && showsHero(*snapshot));
  // isVisibleTo checks the hero's own flag relative to this card, so it holds before the card is
  // on screen. The hero is fed only when a snapshot exists, which its setInput needs.
  if (hero_->isVisibleTo(this)) hero_->setInput(card);
  // With no snapshot, windows is 0, so the loop below never dereferences the null snapshot.
  const std::size_t windows = snapshot != nullptr ? snapshot->windows.size() : 0;
  quotaRows_->setVisible(windows > 0);
  // One row is asked for per quota window; the rows are filled in window order.
  const std::vector<QuotaRow*> shown = rows_->show(windows);
  for (std::size_t i = 0; i < windows; ++i) {
    const QuotaWindow& window = snapshot->windows[i];
    shown[i]->setInput({window, severityFor(window.title, card.activeAlerts), theme});
  }
  // The footer's test depends on the current time, but it is re-evaluated only when setInput runs
  // again.
  footer_->setVisible(snapshot != nullptr &&
                      TokenSummaryFooter::isShown(*snapshot, card.kind, PanelClock::now()));
  if (footer_->isVisibleTo(this)) footer_->setInput(card);
}

}  // namespace meterly
