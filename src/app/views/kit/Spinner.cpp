/*
 * Draws a fixed-size ring with a turning arc. A timer that runs only while the widget is shown
 * steps the angle and repaints.
 */
#include "app/views/kit/Spinner.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace meterly {

Spinner::Spinner(double size, const QColor& color, QWidget* parent)
    : QWidget(parent), color_(color), timer_(new QTimer(this)) {
  const int side = static_cast<int>(std::ceil(size));
  setFixedSize(side, side);
  // Each 80 ms tick adds 30 degrees, so one full turn takes 12 ticks, about a second.
  timer_->setInterval(80);
  connect(timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

QSize Spinner::sizeHint() const { return size(); }

void Spinner::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void Spinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_->start();
}

void Spinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is at least 1.5 px wide, so a 16 px spinner gets 2.
  const double pen = std::max(1.5, width() / 8.0);
  const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
  QColor track = color_;
  track.setAlphaF(0.25f);
  painter.setPen(QPen(track, pen));
  painter.drawEllipse(box);
  painter.setPen(QPen(color_, pen, Qt::SolidLine, Qt::RoundCap));
  // Qt takes angles in sixteenths of a degree. The start is negated so the 100-degree arc turns
  // clockwise as angle_ grows.
  painter.drawArc(box, -angle_ * 16, 100 * 16);
}

}  // namespace meterly
