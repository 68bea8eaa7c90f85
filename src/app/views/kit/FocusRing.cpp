#include "app/views/kit/FocusRing.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace meterly::FocusRing {

bool showsAfter(Qt::FocusReason reason, bool before) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason: return true;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason: return before;
    case Qt::MouseFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::OtherFocusReason:
    case Qt::NoFocusReason: return false;
  }
  return false;
}

void paint(QPainter& painter, const QWidget& widget, double radius) {
  constexpr double width = 1.5;
  const QRectF ring = QRectF(widget.rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
  const double r = std::min(radius, ring.height() / 2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(widget.palette().color(QPalette::Highlight), width));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(ring, r, r);
  painter.restore();
}

}  // namespace meterly::FocusRing
