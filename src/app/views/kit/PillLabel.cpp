/*
 * A TextLabel that paints its own fill under the text. The constructor pads the text, centres it,
 * keeps it to one elided line and fixes its size. paintEvent draws the surface, then lets
 * TextLabel draw the text over it.
 */
#include "app/views/kit/PillLabel.h"

#include <QPainter>

#include <cmath>

#include "app/views/kit/Surface.h"

namespace meterly {

PillLabel::PillLabel(const QString& text, const QFont& font, const QColor& textColor,
                     const QColor& fill, int padX, double padY, QWidget* parent)
    : TextLabel(text, font, textColor, parent), fill_(fill) {
  // Margins are whole pixels, so padY is rounded: 2.5 gives 3.
  const int vertical = static_cast<int>(std::round(padY));
  setContentsMargins(padX, vertical, padX, vertical);
  setAlignment(Qt::AlignCenter);
  oneLine(Qt::ElideRight);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillLabel::setFill(const QColor& fill) {
  if (fill == fill_) return;
  fill_ = fill;
  update();
}

// Unlike setFill, this always repaints. A negative radius returns the label to a capsule.
void PillLabel::setRadius(double radius) {
  radius_ = radius;
  update();
}

QSize PillLabel::sizeHint() const { return TextLabel::sizeHint(); }

QSize PillLabel::minimumSizeHint() const {
  // A pill of fixed width keeps its whole text; one that may shrink cuts it instead.
  if (sizePolicy().horizontalPolicy() == QSizePolicy::Fixed) return sizeHint();
  return TextLabel::minimumSizeHint();
}

void PillLabel::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    SurfaceLook look;
    look.fill = fill_;
    // With radius_ -1 the look is a capsule with radius 0; radius 6 gives a rounded rectangle of
    // radius 6.
    look.capsule = radius_ < 0;
    look.radius = radius_ < 0 ? 0 : radius_;
    paintSurface(painter, QRectF(rect()), look);
  }
  TextLabel::paintEvent(event);
}

}  // namespace meterly
