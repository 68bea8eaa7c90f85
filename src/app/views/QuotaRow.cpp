#include "app/views/QuotaRow.h"

#include <cmath>

#include "app/views/kit/CapsuleBar.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/Ticker.h"
#include "core/util/Fmt.h"

namespace meterly {

double QuotaRow::remaining(double usedPercent) { return 100.0 - clampPercent(usedPercent); }

QColor QuotaRow::color(double usedPercent, UsageAlertSeverity severity, const Theme& theme) {
  switch (severity) {
    case UsageAlertSeverity::warning: return theme.warning();
    case UsageAlertSeverity::critical:
    case UsageAlertSeverity::exhausted: return theme.danger();
    case UsageAlertSeverity::none: break;
  }
  return theme.remainingColor(remaining(usedPercent));
}

QString QuotaRow::pillText(double usedPercent) {
  const double r = remaining(usedPercent);
  if (r <= 0.5) return QStringLiteral("已用完 0%");
  return QStringLiteral("剩 %1%").arg(roundAway(r));
}

QString QuotaRow::footerText(const QuotaWindow& window) {
  if (window.note) return qs(*window.note);
  if (!std::isfinite(window.usedPercent)) return QStringLiteral("已用 —");
  return QStringLiteral("已用 %1%").arg(roundAway(window.usedPercent));
}

QString QuotaRow::alertSymbol(UsageAlertSeverity severity) {
  switch (severity) {
    case UsageAlertSeverity::none: return {};
    case UsageAlertSeverity::warning: return QStringLiteral("exclamationmark.triangle.fill");
    case UsageAlertSeverity::critical:
    case UsageAlertSeverity::exhausted: return QStringLiteral("bell.badge.fill");
  }
  return {};
}

QuotaRow::QuotaRow(const QuotaWindow& window, UsageAlertSeverity alertSeverity, const Theme& theme,
                   QWidget* parent)
    : QWidget(parent), window_(window) {
  const QColor tone = color(window.usedPercent, alertSeverity, theme);
  auto* stack = vstack(this, 4);

  QHBoxLayout* header = nullptr;
  stack->addWidget(row(5, &header));
  if (alertSeverity != UsageAlertSeverity::none) {
    auto* icon = new SymbolIcon(alertSymbol(alertSeverity), 10, tone);
    icon->setObjectName("alertIcon");
    header->addWidget(icon);
  }
  auto* title = (new TextLabel(qs(window.title), panelFont(12, Weight::medium), theme.textPrimary()))
                    ->oneLine();
  title->setObjectName("title");
  header->addWidget(title);
  addFlexibleSpace(header);
  auto* pill = new PillLabel(pillText(window.usedPercent), panelFont(11, Weight::bold, true), tone,
                             theme.tint(tone, 0.2, 0.13), 6, 1.5);
  pill->setObjectName("pill");
  header->addWidget(pill);

  auto* bar = new CapsuleBar(8, theme.trackBg(), tone, remaining(window.usedPercent));
  bar->setObjectName("bar");
  stack->addWidget(bar);

  QHBoxLayout* footer = nullptr;
  stack->addWidget(row(4, &footer));
  auto* used = (new TextLabel(footerText(window), panelFont(10.5, Weight::medium),
                              theme.textMuted()))
                   ->oneLine();
  used->setObjectName("footer");
  footer->addWidget(used);
  addFlexibleSpace(footer);
  if (window.resetsAt) {
    QHBoxLayout* clock = nullptr;
    QWidget* countdown = row(3, &clock);
    countdown->setObjectName("countdown");
    clock->addWidget(new SymbolIcon(QStringLiteral("clock"), 9.5, theme.textSecondary()));
    countdown_ = new TextLabel({}, panelFont(10.5), theme.textSecondary());
    countdown_->setObjectName("countdownText");
    clock->addWidget(countdown_);
    footer->addWidget(countdown);
    redrawCountdown();
    new Ticker(30, [this] { redrawCountdown(); }, this);
  }
}

QString QuotaRow::countdownText() const { return countdown_ ? countdown_->text() : QString(); }

void QuotaRow::redrawCountdown() {
  if (countdown_ == nullptr || !window_.resetsAt) return;
  countdown_->setText(qs(Fmt::resetText(*window_.resetsAt, PanelClock::now())));
}

}  // namespace meterly
