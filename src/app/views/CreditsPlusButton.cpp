/*
 * Draws a single plus symbol in a fixed-size button and grows it under the pointer. Each
 * hoveredChanged recolours through restyle and restarts a 120 ms animation toward scale 1.1 or
 * 1.0. setColors stores the accent and theme that restyle reads. Until setColors is called, the
 * muted colour comes from a default-constructed Theme.
 */
#include "app/views/CreditsPlusButton.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"

namespace meterly {

CreditsPlusButton::CreditsPlusButton(QWidget* parent)
    : HoverButton(parent),
      icon_(new SymbolIcon(QStringLiteral("plus.circle.fill"), 14.5, {})),
      grow_(new QVariantAnimation(this)) {
  setToolTip(QStringLiteral("补充点数"));
  setAccessibleName(toolTip());  // only a symbol is drawn
  setPointingHand(true);
  // Room for the grown symbol.
  icon_->setFixedSize(17, 17);
  hstack(this, 0)->addWidget(icon_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  grow_->setDuration(120);
  grow_->setEasingCurve(QEasingCurve::OutQuad);
  connect(grow_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { icon_->setScale(value.toDouble()); });
  connect(this, &HoverButton::hoveredChanged, this, [this](bool hovered) {
    restyle();
    grow_->stop();
    // The animation starts from the current scale, so leaving the button halfway through the grow
    // shrinks back from there without a jump.
    grow_->setStartValue(icon_->scale());
    grow_->setEndValue(hovered ? 1.1 : 1.0);
    grow_->start();
  });
  // The resting colour is set before any hover happens.
  restyle();
}

void CreditsPlusButton::setColors(const QColor& accent, const Theme& theme) {
  accent_ = accent;
  theme_ = theme;
  restyle();
}

void CreditsPlusButton::restyle() { icon_->setColor(isHovered() ? accent_ : theme_.textMuted()); }

QColor CreditsPlusButton::iconColor() const { return icon_->color(); }

double CreditsPlusButton::iconScale() const { return icon_->scale(); }

}  // namespace meterly
