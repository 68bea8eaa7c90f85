#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/Theme.h"
#include "core/alerts/UsageAlertSeverity.h"
#include "core/model/ProviderSnapshot.h"

namespace meterly {

class CapsuleBar;
class PillLabel;
class SymbolIcon;
class TextLabel;

// What a quota row shows.
struct QuotaRowInput {
  QuotaWindow window;
  UsageAlertSeverity alertSeverity = UsageAlertSeverity::none;
  Theme theme;
};

// One usage window of a card: title, remaining pill, a bar of what is left, the note or the used
// share, and a reset countdown redrawn every 30 s.
class QuotaRow : public QWidget {
  Q_OBJECT

 public:
  explicit QuotaRow(QWidget* parent = nullptr);
  QuotaRow(const QuotaWindow& window, UsageAlertSeverity alertSeverity, const Theme& theme,
           QWidget* parent = nullptr);

  void setInput(const QuotaRowInput& input);
  const QuotaRowInput& input() const { return input_; }

  // What is left of a window, 0...100.
  static double remaining(double usedPercent);
  // The row's colour: the alert's when there is one, else the remaining colour.
  static QColor color(double usedPercent, UsageAlertSeverity severity, const Theme& theme);
  static QString pillText(double usedPercent);   // "剩 42%" / "已用完 0%"
  // The note, or "已用 58%" ("已用 —" for a percentage no one could mean).
  static QString footerText(const QuotaWindow& window);
  // The alert symbol, empty without an alert.
  static QString alertSymbol(UsageAlertSeverity severity);

  // The countdown as drawn now; empty without a reset time (or one no one could mean).
  QString countdownText() const;

 private:
  void redrawCountdown();

  QuotaRowInput input_;
  SymbolIcon* alertIcon_;
  TextLabel* title_;
  PillLabel* pill_;
  CapsuleBar* bar_;
  TextLabel* footer_;
  QWidget* countdown_;
  SymbolIcon* clock_;
  TextLabel* countdownText_;
};

}  // namespace meterly
