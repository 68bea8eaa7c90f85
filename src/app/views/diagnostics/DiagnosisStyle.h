#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "app/Theme.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/Surface.h"
#include "app/views/kit/SymbolTextButton.h"
#include "core/diagnosis/DiagnosticReport.h"
#include "core/probe/LiveProbeResult.h"

namespace meterly {

class TextLabel;

// The colour and symbol rules of the diagnostics page, shared by its cards.
namespace DiagnosisStyle {

// pass safe green, info blue, warning amber, danger red.
QColor severityColor(DiagnosticSeverity severity, const Theme& theme);
// healthy safe green, mild amber, degraded red.
QColor verdictColor(DiagnosticVerdictLevel level, const Theme& theme);
// "checkmark.circle.fill", "info.circle.fill", "exclamationmark.triangle.fill",
// "xmark.octagon.fill".
QString severityIcon(DiagnosticSeverity severity);
// "globe", "slider.horizontal.3", "brain.head.profile", "antenna.radiowaves.left.and.right".
QString categoryIcon(DiagnosticCategory category);
// Warnings and dangers are drawn raised: tinted in their colour.
bool isRaised(DiagnosticSeverity severity);
// A row or box inside a card: plain on the subtle fill, or raised in `accent` with its outline at
// `outlineOpacity` (a check row 0.35, the probe's result 0.38).
SurfaceLook boxLook(const QColor& accent, bool raised, double outlineOpacity, const Theme& theme);
// Milliseconds as seconds with one decimal and "s": 1500 gives "1.5s".
QString elapsedText(std::int64_t milliseconds);

}  // namespace DiagnosisStyle

// A count or figure on a capsule of its own colour (the hero card's counts, the probe's
// answers).
class SummaryChip : public PillLabel {
  Q_OBJECT

 public:
  explicit SummaryChip(QWidget* parent = nullptr);
  void setInput(const QString& label, const QColor& color, const Theme& theme);
};

// "建议" on a small tag in `color`, then the advice text.
class AdviceLine : public QWidget {
  Q_OBJECT

 public:
  explicit AdviceLine(QWidget* parent = nullptr);
  void setInput(const QString& advice, const QColor& color, const Theme& theme);

 private:
  PillLabel* tag_;
  TextLabel* text_;
};

// The page's buttons of a symbol (a small spinner in its place while busy) and a text, their
// parts named "spinner", "icon" and "text".
class LabelButton : public SymbolTextButton {
  Q_OBJECT

 public:
  LabelButton(double iconSize, const QFont& font, int padX, int padY, bool wide,
              QWidget* parent = nullptr);
};

// A text that sets one fixed word in the monospaced code face, as inline code: the words are
// our own constants and are escaped before they become markup, so nothing in them is read as
// markup. Wraps onto as many lines as it needs.
class CodeSpanLabel : public QLabel {
  Q_OBJECT

 public:
  CodeSpanLabel(const QFont& font, QWidget* parent = nullptr);

  // Shows before + code + after, with `code` in the code face.
  void setParts(const QString& before, const QString& code, const QString& after);
  void setColor(const QColor& color);
  QColor color() const;
  // What it reads, without the markup.
  const QString& plainText() const { return plain_; }
  // The code word.
  const QString& code() const { return code_; }

 private:
  QString plain_;
  QString code_;
};

}  // namespace meterly
