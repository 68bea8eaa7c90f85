/*
 * Paints a capsule-shaped track across the full width and, from the left edge, a capsule whose
 * width `fillWidth` takes from the percent. The setters repaint only when a value actually
 * changes.
 */
#include "app/views/kit/CapsuleBar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace meterly {

CapsuleBar::CapsuleBar(int height, const QColor& track, const QColor& fill, double percent,
                       QWidget* parent)
    : QWidget(parent), track_(track), fill_(fill), percent_(percent) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CapsuleBar::setPercent(double percent) {
  // An exact comparison; an equal value skips the repaint.
  if (percent == percent_) return;
  percent_ = percent;
  update();
}

void CapsuleBar::setColors(const QColor& track, const QColor& fill) {
  if (track == track_ && fill == fill_) return;
  track_ = track;
  fill_ = fill;
  update();
}

double CapsuleBar::fillWidth(double width, double percent, double minStub) {
  // `!(percent > 0)` also rejects NaN, not just zero and negatives. At width 200: 1% gives 2 px,
  // raised to the 4 px stub; 150% is capped to 100% and gives 200. At width 3, 50% gives 1.5,
  // raised to 4, then cut back to 3.
  if (!(percent > 0) || width <= 0) return 0;
  const double share = std::min(percent, 100.0) / 100.0;
  return std::min(width, std::max(width * share, minStub));
}

QSize CapsuleBar::sizeHint() const { return QSize(100, height()); }

void CapsuleBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF whole(rect());
  // A radius of half the height makes both ends semicircles; the fill uses the same radius, so a
  // short stub draws as a small rounded blob.
  const double radius = whole.height() / 2;
  painter.setBrush(track_);
  painter.drawRoundedRect(whole, radius, radius);
  const double filled = fillWidth(whole.width(), percent_);
  if (filled > 0) {
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(whole.left(), whole.top(), filled, whole.height()), radius,
                            radius);
  }
}

}  // namespace meterly
