/*
 * Paints rounded surfaces: paintSurface draws shadow, fill and outline into any painter. Surface
 * calls it on its rect minus the shadow's room, and pad() adds that room to the layout's bottom
 * margin.
 */
#include "app/views/kit/Surface.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace meterly {
namespace {

constexpr int kShadowRoom = 3;

}  // namespace

void paintSurface(QPainter& painter, const QRectF& rect, const SurfaceLook& look) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = look.capsule ? rect.height() / 2 : look.radius;
  if (look.shadow.alpha() > 0) {
    // A soft shadow 1 px down: three widening rings of falling strength.
    for (int ring = 3; ring >= 1; --ring) {
      QColor layer = look.shadow;
      // Outer rings are drawn first and faintest: ring 3 gets 1/6 of the shadow's alpha, ring 2
      // gets 2/6 and ring 1 gets 3/6.
      layer.setAlphaF(look.shadow.alphaF() * static_cast<float>(4 - ring) / 6.0f);
      painter.setPen(Qt::NoPen);
      painter.setBrush(layer);
      // Ring 1 spans from 1 px below the top to 0.7 px below the bottom; ring 3 spans from the top
      // to 2.1 px below the bottom.
      const QRectF grown = rect.adjusted(-ring * 0.5, 1 - ring * 0.5 + 0.5, ring * 0.5, ring * 0.7);
      painter.drawRoundedRect(grown, radius + ring * 0.5, radius + ring * 0.5);
    }
  }
  const double half = look.outlineWidth / 2;
  // The outline rect is inset by half the stroke width so the stroke stays inside the filled
  // shape.
  const QRectF inner = rect.adjusted(half, half, -half, -half);
  painter.setPen(Qt::NoPen);
  painter.setBrush(look.fill);
  painter.drawRoundedRect(rect, radius, radius);
  if (look.outline.alpha() > 0 && look.outlineWidth > 0) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(look.outline, look.outlineWidth));
    painter.drawRoundedRect(inner, std::max(0.0, radius - half), std::max(0.0, radius - half));
  }
  painter.restore();
}

Surface::Surface(const SurfaceLook& look, QWidget* parent) : QWidget(parent), look_(look) {
  setAttribute(Qt::WA_StyledBackground, false);
}

void Surface::setLook(const SurfaceLook& look) {
  if (look == look_) return;
  look_ = look;
  update();
}

int Surface::shadowMargin() const { return look_.shadow.alpha() > 0 ? kShadowRoom : 0; }

void Surface::pad(int horizontal, int vertical) { pad(horizontal, vertical, horizontal, vertical); }

void Surface::pad(int left, int top, int right, int bottom) {
  // With no layout set yet, pad() does nothing.
  if (layout() != nullptr) layout()->setContentsMargins(left, top, right, bottom + shadowMargin());
}

void Surface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRectF shape = QRectF(rect()).adjusted(0, 0, 0, -shadowMargin());
  // The shape is narrowed by 1 px on each side to leave room for the shadow's sideways spread.
  if (shadowMargin() > 0) shape.adjust(1, 0, -1, 0);
  paintSurface(painter, shape, look_);
}

}  // namespace meterly
