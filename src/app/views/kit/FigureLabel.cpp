#include "app/views/kit/FigureLabel.h"

#include <QEvent>
#include <QFontMetricsF>

#include <cmath>

namespace meterly {

FigureLabel::FigureLabel(const QFont& font, double minScale, QWidget* parent)
    : TextLabel({}, font, {}, parent) {
  oneLine(Qt::ElideRight, minScale);
}

void FigureLabel::setForms(const QStringList& forms) {
  if (forms == forms_) return;
  forms_ = forms;
  setText(forms_.isEmpty() ? QString() : forms_.front());
  updateGeometry();
  update();
}

double FigureLabel::leastWidth(const QString& form) const {
  return QFontMetricsF(font()).horizontalAdvance(form) * minScale();
}

QString FigureLabel::formAt(int width) const {
  for (const QString& form : forms_) {
    // Measured in the face it would be drawn in: a shrunk face may round a little wider.
    if (QFontMetricsF(fittedFont(form, width)).horizontalAdvance(form) <= width) return form;
  }
  return forms_.isEmpty() ? QString() : forms_.back();
}

bool FigureLabel::isCut() const { return !forms_.contains(shownText()); }

QSize FigureLabel::minimumSizeHint() const {
  const QSize hint = sizeHint();
  if (forms_.isEmpty()) return QSize(0, hint.height());
  const QMargins margins = contentsMargins();
  // A pixel more than the shrunk face asks, for its rounding.
  return QSize(static_cast<int>(std::ceil(leastWidth(forms_.back()))) + 1 + margins.left() + margins.right(),
               hint.height());
}

bool FigureLabel::event(QEvent* event) {
  // Asked only when the pointer rests on the label, so the width is the one drawn.
  if (event->type() == QEvent::ToolTip) {
    setPlainToolTip(this, shownText() != text() ? text() : QString());
  }
  return TextLabel::event(event);
}

}  // namespace meterly
