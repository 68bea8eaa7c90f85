/*
 * Draws one usage window as three parts: a header line (alert icon, wrapping title, remaining
 * pill), a capsule bar of what is left, and a footer with the note or used share plus a reset
 * countdown. The static helpers hold the text and colour rules, so they can be checked without
 * widgets. setInput stores the input and pushes every derived text and colour into child widgets
 * built once in the constructor. A 30 s ticker and each setInput redraw the countdown from the
 * stored input, hiding it when the reset time is missing or implausible.
 */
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
#include "core/util/Plausible.h"

namespace meterly {

// The used share is clamped before subtracting, so the result stays within 0...100 even for
// out-of-range input.
double QuotaRow::remaining(double usedPercent) { return 100.0 - clampPercent(usedPercent); }

// An alert overrides the remaining-based colour, with critical and exhausted sharing danger; for
// example, 95% used with no alert takes theme.remainingColor(5).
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
  // isUsedUp decides when the window counts as spent; otherwise the remaining share, e.g. 42.5 for
  // 57.5 used, goes through roundAway to a whole number.
  if (isUsedUp(r)) return QStringLiteral("已用完 0%");
  return QStringLiteral("剩 %1%").arg(roundAway(r));
}

QString QuotaRow::footerText(const QuotaWindow& window) {
  // A note replaces the percentage entirely; a used share that Plausible::usedPercent rejects
  // shows as a dash instead of a number.
  if (window.note) return qs(*window.note);
  const std::optional<double> used = Plausible::usedPercent(window);
  if (!used) return QStringLiteral("已用 —");
  return QStringLiteral("已用 %1%").arg(roundAway(*used));
}

QString QuotaRow::alertSymbol(UsageAlertSeverity severity) {
  switch (severity) {
    case UsageAlertSeverity::none: return {};
    case UsageAlertSeverity::warning: return QStringLiteral("exclamationmark.triangle.fill");
    case UsageAlertSeverity::critical:
    case UsageAlertSeverity::exhausted: return QStringLiteral("bell.badge.fill");
  }
  // Reached only for a value outside the enumerators.
  return {};
}

// Builds every child once with empty content; setInput fills them later, so the same widgets
// survive all updates.
QuotaRow::QuotaRow(QWidget* parent) : QWidget(parent) {
  auto* stack = vstack(this, 4);

  QHBoxLayout* header = nullptr;
  stack->addWidget(row(5, &header));
  alertIcon_ = new SymbolIcon({}, 10, {});
  alertIcon_->setObjectName("alertIcon");
  header->addWidget(alertIcon_);
  // The title is shown whole, on a second line when the pill leaves too little room: its end may
  // be what tells two windows apart ("… 5 小时窗口 (2)").
  title_ = (new TextLabel({}, panelFont(12, Weight::medium), {}))->wrapping();
  title_->setObjectName("title");
  header->addWidget(title_, 1);
  pill_ = new PillLabel({}, panelFont(11, Weight::bold, true), {}, {}, 6, 1.5);
  pill_->setObjectName("pill");
  header->addWidget(pill_);

  bar_ = new CapsuleBar(8, {}, {}, 0);
  bar_->setObjectName("bar");
  stack->addWidget(bar_);

  QHBoxLayout* footer = nullptr;
  stack->addWidget(row(4, &footer));
  footer_ = (new TextLabel({}, panelFont(10.5, Weight::medium), {}))->oneLine();
  footer_->setObjectName("footer");
  footer->addWidget(footer_);
  addFlexibleSpace(footer);
  QHBoxLayout* clock = nullptr;
  // The countdown is its own row of clock and text, so one setVisible shows or hides both.
  countdown_ = row(3, &clock);
  countdown_->setObjectName("countdown");
  clock_ = new SymbolIcon(QStringLiteral("clock"), 9.5, {});
  clock->addWidget(clock_);
  countdownText_ = new TextLabel({}, panelFont(10.5), {});
  countdownText_->setObjectName("countdownText");
  clock->addWidget(countdownText_);
  footer->addWidget(countdown_);

  // Every 30 s only the countdown is redrawn, since it is the only part that depends on the clock.
  new Ticker(30, [this] { redrawCountdown(); }, this);
  // Applies the default input so no child is left in its empty construction state.
  setInput(input_);
}

QuotaRow::QuotaRow(const QuotaWindow& window, UsageAlertSeverity alertSeverity, const Theme& theme,
                   QWidget* parent)
    : QuotaRow(parent) {
  setInput({window, alertSeverity, theme});
}

void QuotaRow::setInput(const QuotaRowInput& input) {
  input_ = input;
  const QuotaWindow& window = input.window;
  const Theme& theme = input.theme;
  // One tone drives the alert icon, the pill text and fill, and the bar, so all of them agree.
  const QColor tone = color(window.usedPercent, input.alertSeverity, theme);

  alertIcon_->setVisible(input.alertSeverity != UsageAlertSeverity::none);
  alertIcon_->setName(alertSymbol(input.alertSeverity));
  alertIcon_->setColor(tone);
  title_->setText(qs(window.title));
  title_->setColor(theme.textPrimary());
  pill_->setText(pillText(window.usedPercent));
  pill_->setColor(tone);
  pill_->setFill(theme.tint(tone, 0.2, 0.13));
  bar_->setColors(theme.trackBg(), tone);
  // The bar is filled by what is left, not by what is used.
  bar_->setPercent(remaining(window.usedPercent));
  footer_->setText(footerText(window));
  footer_->setColor(theme.textMuted());
  clock_->setColor(theme.textSecondary());
  countdownText_->setColor(theme.textSecondary());
  // Redrawn here too, so a new reset time appears at once instead of on the next tick.
  redrawCountdown();
}

QString QuotaRow::countdownText() const {
  // isHidden rather than isVisible, so the answer follows redrawCountdown even before the row is
  // on screen.
  return countdown_->isHidden() ? QString() : countdownText_->text();
}

// A reset time no one could mean is left out, as a missing one is.
void QuotaRow::redrawCountdown() {
  const Date now = PanelClock::now();
  // A date that Plausible::date drops hides the countdown; the text is replaced only when a date
  // exists, so any old text stays hidden with it.
  const std::optional<Date> resetsAt = Plausible::date(input_.window.resetsAt, now);
  countdown_->setVisible(resetsAt.has_value());
  if (resetsAt) countdownText_->setText(qs(Fmt::resetText(*resetsAt, now)));
}

}  // namespace meterly
