#include "app/views/CoreUsageCard.h"

#include "app/views/AccountDetailsCard.h"
#include "app/views/CardBanners.h"
#include "app/views/KpiHero.h"
#include "app/views/QuotaRow.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/Spinner.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {
namespace {

QWidget* statusCallout(SnapshotState state, const QString& text, const Theme& theme) {
  const CoreUsageCard::CalloutStyle style = CoreUsageCard::calloutStyle(state, theme);
  SurfaceLook look;
  look.fill = theme.tint(style.color, 0.14, 0.10);
  look.outline = withOpacity(style.color, 0.3);
  look.radius = 7;
  auto* callout = new Surface(look);
  callout->setObjectName("callout");
  auto* line = hstack(callout, 6);
  callout->pad(8, 7);
  auto* iconBox = new QWidget;
  auto* iconStack = vstack(iconBox, 0);
  iconStack->setContentsMargins(0, 1, 0, 0);
  auto* icon = new SymbolIcon(style.icon, 12, style.color);
  icon->setObjectName("icon");
  iconStack->addWidget(icon);
  iconStack->addStretch();
  line->addWidget(iconBox, 0, Qt::AlignTop);
  auto* label = (new TextLabel(text, panelFont(11.5), style.textColor))->wrapping();
  label->setObjectName("text");
  line->addWidget(label, 1);
  return callout;
}

QWidget* loadingRow(const Theme& theme) {
  QHBoxLayout* line = nullptr;
  QWidget* loading = row(8, &line);
  loading->setObjectName("loading");
  line->setContentsMargins(0, 6, 0, 6);
  line->addWidget(new Spinner(12, theme.textSecondary()));
  line->addWidget(new TextLabel(QStringLiteral("正在读取数据…"), panelFont(12), theme.textSecondary()));
  line->addStretch();
  return loading;
}

}  // namespace

CoreUsageCard::CoreUsageCard(UsageCardInput input, QWidget* parent)
    : Surface(cardLook(input.theme), parent), input_(std::move(input)) {
  const UsageCardInput& card = input_;
  const Theme& theme = card.theme;
  auto* stack = vstack(this, 9);
  pad(11, 11);

  // Header: accent bar, title, plan tag.
  QHBoxLayout* header = nullptr;
  stack->addWidget(row(6, &header));
  auto* bar = new Surface(SurfaceLook{card.accent, Qt::transparent, 0, 2});
  bar->setFixedSize(3, 13);
  header->addWidget(bar);
  auto* title = (new TextLabel(qs(meterly::title(card.kind)), panelFont(12.5, Weight::semibold),
                               theme.textPrimary()))
                    ->oneLine();
  title->setObjectName("title");
  header->addWidget(title);
  addFlexibleSpace(header, 4);
  if (card.snapshot) {
    if (const std::optional<std::string> tag = shortPlanTag(card.snapshot->headline)) {
      auto* pill = new PillLabel(qs(*tag), panelFont(10, Weight::bold), card.accent,
                                 theme.tint(card.accent, 0.18, 0.12), 6, 1.5);
      pill->setObjectName("planTag");
      header->addWidget(pill);
    }
  }

  if (!card.snapshot) {
    stack->addWidget(loadingRow(theme));
    return;
  }
  const ProviderSnapshot& snapshot = *card.snapshot;
  if (snapshot.message) stack->addWidget(statusCallout(snapshot.state, qs(*snapshot.message), theme));

  auto* slot = new BannerSlot(card);
  slot->setObjectName("bannerSlot");
  stack->addWidget(slot);

  if (showsHero(snapshot)) {
    auto* hero = new KpiHero(card);
    hero->setObjectName("hero");
    stack->addWidget(hero);
  }

  if (!snapshot.windows.empty()) {
    QVBoxLayout* rows = nullptr;
    QWidget* quota = column(9, &rows);
    quota->setObjectName("quotaRows");
    for (const QuotaWindow& window : snapshot.windows) {
      rows->addWidget(new QuotaRow(window, severityFor(window.title, card.activeAlerts), theme));
    }
    stack->addWidget(quota);
  }

  if (TokenSummaryFooter::isShown(snapshot, card.kind, PanelClock::now())) {
    auto* footer = new TokenSummaryFooter(card);
    footer->setObjectName("tokenFooter");
    stack->addWidget(footer);
  }
}

}  // namespace meterly
