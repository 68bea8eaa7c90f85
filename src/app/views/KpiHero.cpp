#include "app/views/KpiHero.h"

#include "app/TrackedLinks.h"
#include "app/views/CreditsPlusButton.h"
#include "app/views/KpiTiles.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/Ticker.h"

namespace meterly {

KpiHero::KpiHero(const UsageCardInput& card, QWidget* parent) : QWidget(parent), card_(card) {
  auto* line = hstack(this, 8);
  left_ = new KpiTile(CoreUsageCard::leftTile(*card.snapshot, card.theme), card.theme);
  left_->setObjectName("leftTile");
  line->addWidget(left_, 1);
  redrawRight();
  // Without today's tokens the right tile counts down to the soonest reset.
  if (!card.snapshot->todayTokens) new Ticker(30, [this] { redrawRight(); }, this);
}

void KpiHero::redrawRight() {
  const CoreUsageCard::RightTile next =
      CoreUsageCard::rightTile(*card_.snapshot, card_.kind, PanelClock::now(), card_.theme);
  if (right_ != nullptr && next.clickable == shown_.clickable && next.content == shown_.content) {
    return;
  }
  shown_ = next;
  QWidget* tile = nullptr;
  if (next.clickable) {
    tile = new ClickableTokenKpiTile(next.content, card_.accent, card_.theme,
                                     card_.onOpenTokenDetail);
  } else {
    tile = new KpiTile(next.content, card_.theme);
  }
  tile->setObjectName("rightTile");
  auto* line = static_cast<QHBoxLayout*>(layout());
  if (right_ != nullptr) {
    line->replaceWidget(right_, tile);
    right_->hide();
    right_->deleteLater();
  } else {
    line->addWidget(tile, 1);
  }
  right_ = tile;
}

bool TokenSummaryFooter::isShown(const ProviderSnapshot& snapshot, ProviderKind kind, Date now) {
  return CoreUsageCard::entryLine(snapshot, kind, now) != CoreUsageCard::EntryLine::none ||
         !CoreUsageCard::keptMetrics(snapshot).empty();
}

TokenSummaryFooter::TokenSummaryFooter(const UsageCardInput& card, QWidget* parent)
    : QWidget(parent) {
  const ProviderSnapshot& snapshot = *card.snapshot;
  const Theme& theme = card.theme;
  auto* outer = vstack(this, 9);

  auto* divider = new Surface(SurfaceLook{theme.divider(), Qt::transparent, 0, 0});
  divider->setObjectName("divider");
  divider->setFixedHeight(1);
  outer->addWidget(divider);

  QVBoxLayout* stack = nullptr;
  outer->addWidget(column(5, &stack));

  const auto openDetail = card.onOpenTokenDetail;
  switch (CoreUsageCard::entryLine(snapshot, card.kind, PanelClock::now())) {
    case CoreUsageCard::EntryLine::breakdown: {
      auto* button = new HoverButton;
      button->setObjectName("breakdown");
      button->setToolTip(QStringLiteral("点击查看模型用量、日/周/月柱状图与费用估算"));
      auto* line = hstack(button, 4);
      auto* text = (new TextLabel(QStringLiteral("今日明细：") + qs(snapshot.todayTokens->breakdown()),
                                  panelFont(10.5), theme.textSecondary()))
                       ->wrapping();
      text->setObjectName("text");
      line->addWidget(text, 1);
      addFlexibleSpace(line, 4);
      line->addWidget(new SymbolIcon(QStringLiteral("chevron.right"), 9, theme.textMuted()));
      if (openDetail) connect(button, &QAbstractButton::clicked, this, [openDetail] { openDetail(); });
      stack->addWidget(button);
      break;
    }
    case CoreUsageCard::EntryLine::detailLink: {
      auto* button = new HoverButton;
      button->setObjectName("detailLink");
      auto* line = hstack(button, 5);
      line->addWidget(new SymbolIcon(QStringLiteral("chart.bar.xaxis"), 10.5, card.accent));
      auto* text = new TextLabel(QStringLiteral("查看 Token 用量详情（日/周/月）"),
                                 panelFont(11, Weight::medium), theme.textSecondary());
      text->setObjectName("text");
      line->addWidget(text);
      addFlexibleSpace(line);
      line->addWidget(new SymbolIcon(QStringLiteral("chevron.right"), 9, theme.textMuted()));
      if (openDetail) connect(button, &QAbstractButton::clicked, this, [openDetail] { openDetail(); });
      stack->addWidget(button);
      break;
    }
    case CoreUsageCard::EntryLine::none: break;
  }

  for (const Metric& metric : CoreUsageCard::keptMetrics(snapshot)) {
    QHBoxLayout* line = nullptr;
    QWidget* metricRow = row(6, &line);
    metricRow->setObjectName("metric");
    auto* label = (new TextLabel(qs(metric.label), panelFont(11, Weight::medium),
                                 theme.textSecondary()))
                      ->oneLine();
    label->setObjectName("label");
    line->addWidget(label);
    addFlexibleSpace(line);
    auto* value = new TextLabel(qs(metric.value), panelFont(12, Weight::bold, true),
                                theme.textPrimary());
    value->setObjectName("value");
    line->addWidget(value);
    if (metric.isCredits) {
      const std::string url = card.creditsURL;
      const Vendor vendor = card.vendor;
      const std::optional<std::string> planType = snapshot.planType;
      line->addWidget(new CreditsPlusButton(card.accent, theme, [url, vendor, planType] {
        openTrackedCTA(url, AnalyticsAction::creditsPlus, vendor, planType);
      }));
    }
    stack->addWidget(metricRow);
  }
}

}  // namespace meterly
