/*
 * Holds the lower widgets of a usage card. KpiHero places two KpiTiles side by side. The left tile
 * is drawn once per input, and the right tile is also redrawn every 30 s because its content
 * depends on the current time. MetricRow shows one label and value with an optional credits plus.
 * TokenSummaryFooter stacks a divider, at most one of a breakdown line and a detail link as chosen
 * by CoreUsageCard::entryLine, and one MetricRow per kept metric. Both KpiHero and
 * TokenSummaryFooter store the card so that later redraws and clicks use the latest input.
 */
#include "app/views/KpiHero.h"

#include <limits>

#include "app/TrackedLinks.h"
#include "app/views/CreditsPlusButton.h"
#include "app/views/KpiTiles.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/RowList.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/Ticker.h"
#include "app/views/kit/UnitLineLabel.h"

namespace meterly {

KpiHero::KpiHero(QWidget* parent) : QWidget(parent), left_(new KpiTile), right_(new KpiTile) {
  auto* line = hstack(this, 8);
  left_->setObjectName("leftTile");
  line->addWidget(left_, 1);
  right_->setObjectName("rightTile");
  line->addWidget(right_, 1);
  // Clicks arrive only while the right tile is clickable, because KpiTile::hitButton rejects the
  // rest.
  connect(right_, &QAbstractButton::clicked, this, &KpiHero::openTokenDetail);
  // Without today's tokens the right tile counts down to the soonest reset.
  new Ticker(30, [this] { redrawRight(); }, this);
}

void KpiHero::setInput(const UsageCardInput& card) {
  card_ = card;
  // The card is stored even without a snapshot; the tiles then keep whatever they last showed.
  if (!card_.snapshot) return;
  // The left tile is never clickable and has no accent.
  left_->setInput({CoreUsageCard::leftTile(*card_.snapshot, card_.theme), card_.theme, false, {}});
  redrawRight();
}

void KpiHero::redrawRight() {
  if (!card_.snapshot) return;
  const CoreUsageCard::RightTile tile =
      CoreUsageCard::rightTile(*card_.snapshot, card_.kind, PanelClock::now(), card_.theme);
  right_->setInput({tile.content, card_.theme, tile.clickable, card_.accent});
}

MetricRow::MetricRow(QWidget* parent) : QWidget(parent) {
  setObjectName("metric");
  auto* line = hstack(this, 6);
  label_ = (new TextLabel({}, panelFont(11, Weight::medium), {}))->oneLine();
  label_->setObjectName("label");
  line->addWidget(label_);
  addFlexibleSpace(line);
  value_ = new TextLabel({}, panelFont(12, Weight::bold, true), {});
  value_->setObjectName("value");
  line->addWidget(value_);
  plus_ = new CreditsPlusButton;
  line->addWidget(plus_);
}

void MetricRow::setInput(const Metric& metric, const QColor& accent, const Theme& theme) {
  label_->setText(qs(metric.label));
  label_->setColor(theme.textSecondary());
  value_->setText(qs(metric.value));
  value_->setColor(theme.textPrimary());
  // Colours are set even when the plus is hidden, so a row reused for a credits metric is already
  // styled.
  plus_->setVisible(metric.isCredits);
  plus_->setColors(accent, theme);
}

bool TokenSummaryFooter::isShown(const ProviderSnapshot& snapshot, ProviderKind kind, Date now) {
  // A footer is needed if there is an entry line or at least one metric the hero does not already
  // show.
  return CoreUsageCard::entryLine(snapshot, kind, now) != CoreUsageCard::EntryLine::none ||
         !CoreUsageCard::keptMetrics(snapshot).empty();
}

TokenSummaryFooter::TokenSummaryFooter(QWidget* parent) : QWidget(parent) {
  auto* outer = vstack(this, 9);

  divider_ = new Surface({});
  divider_->setObjectName("divider");
  divider_->setFixedHeight(1);
  outer->addWidget(divider_);

  QVBoxLayout* stack = nullptr;
  outer->addWidget(column(5, &stack));

  breakdown_ = new HoverButton;
  breakdown_->setObjectName("breakdown");
  breakdown_->setToolTip(QStringLiteral("点击查看模型用量、日/周/月柱状图与费用估算"));
  auto* breakdownLine = hstack(breakdown_, 4);
  // As many lines as it needs, broken only between its parts: "12 次请求" stays together.
  breakdownText_ = new UnitLineLabel(QStringLiteral(" · "), std::numeric_limits<int>::max(), panelFont(10.5));
  breakdownText_->setObjectName("text");
  breakdownLine->addWidget(breakdownText_, 1);
  addFlexibleSpace(breakdownLine, 4);
  breakdownChevron_ = new SymbolIcon(QStringLiteral("chevron.right"), 9, {});
  breakdownLine->addWidget(breakdownChevron_);
  connect(breakdown_, &QAbstractButton::clicked, this, &TokenSummaryFooter::openTokenDetail);
  stack->addWidget(breakdown_);

  detailLink_ = new HoverButton;
  detailLink_->setObjectName("detailLink");
  auto* detailLine = hstack(detailLink_, 5);
  detailIcon_ = new SymbolIcon(QStringLiteral("chart.bar.xaxis"), 10.5, {});
  detailLine->addWidget(detailIcon_);
  detailText_ = new TextLabel(QStringLiteral("查看 Token 用量详情（日/周/月）"),
                              panelFont(11, Weight::medium), {});
  detailText_->setObjectName("text");
  detailLine->addWidget(detailText_);
  addFlexibleSpace(detailLine);
  detailChevron_ = new SymbolIcon(QStringLiteral("chevron.right"), 9, {});
  detailLine->addWidget(detailChevron_);
  connect(detailLink_, &QAbstractButton::clicked, this, &TokenSummaryFooter::openTokenDetail);
  stack->addWidget(detailLink_);

  // Each row's plus opens the credits page of the card shown at the time of the click.
  metrics_ = std::make_unique<RowList<MetricRow>>(stack, [this] {
    auto* row = new MetricRow;
    // The connection is made once, when the row is created. The lambda reads card_ at click time,
    // so a reused row opens the credits URL of the current card.
    connect(row->plusButton(), &QAbstractButton::clicked, this, [this] {
      const std::optional<std::string> planType =
          card_.snapshot ? card_.snapshot->planType : std::nullopt;
      openTrackedCTA(card_.creditsURL, AnalyticsAction::creditsPlus, card_.vendor, planType);
    });
    return row;
  });
}

TokenSummaryFooter::~TokenSummaryFooter() = default;

void TokenSummaryFooter::setInput(const UsageCardInput& card) {
  card_ = card;
  if (!card_.snapshot) return;
  const ProviderSnapshot& snapshot = *card_.snapshot;
  const Theme& theme = card_.theme;
  divider_->setLook(SurfaceLook{theme.divider(), Qt::transparent, 0, 0});

  const CoreUsageCard::EntryLine entry =
      CoreUsageCard::entryLine(snapshot, card_.kind, PanelClock::now());
  // entry holds a single value, so the breakdown line and the detail link are never shown
  // together. With none, both are hidden.
  breakdown_->setVisible(entry == CoreUsageCard::EntryLine::breakdown);
  breakdownText_->setText(QStringLiteral("今日明细：") +
                          qs(snapshot.todayTokens ? snapshot.todayTokens->breakdown() : ""));
  // The accessible name is reassigned only when the text changed, so an unchanged input leaves it
  // alone.
  if (breakdown_->accessibleName() != breakdownText_->text()) {
    breakdown_->setAccessibleName(breakdownText_->text());
  }
  breakdownText_->setColor(theme.textSecondary());
  breakdownChevron_->setColor(theme.textMuted());
  detailLink_->setVisible(entry == CoreUsageCard::EntryLine::detailLink);
  detailIcon_->setColor(card_.accent);
  detailText_->setColor(theme.textSecondary());
  detailChevron_->setColor(theme.textMuted());

  const std::vector<Metric> kept = CoreUsageCard::keptMetrics(snapshot);
  // One MetricRow is requested per kept metric and filled in the same order.
  const std::vector<MetricRow*> rows = metrics_->show(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) rows[i]->setInput(kept[i], card_.accent, theme);
}

}  // namespace meterly
