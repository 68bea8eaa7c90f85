#include "app/views/kit/HoverButton.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

#include <algorithm>

#include "app/views/kit/FocusRing.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

HoverButton::HoverButton(QWidget* parent) : QAbstractButton(parent) {
  // Tab only: a click leaves the focus where it was (a text field being typed in keeps it).
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover, true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  FocusRing::attach(this, this, [this] {
    const SurfaceLook& look = currentLook();
    return look.capsule ? height() / 2.0 : std::max(look.radius, 4.0);
  });
}

bool HoverButton::showsFocusRing() const { return FocusRing::around(this) != nullptr; }

void HoverButton::setLooks(const SurfaceLook& normal, const SurfaceLook& hovered) {
  if (normal == normalLook_ && hovered == hoveredLook_) return;
  normalLook_ = normal;
  hoveredLook_ = hovered;
  update();
}

void HoverButton::setPointingHand(bool on) {
  pointingHand_ = on;
  if (on) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

void HoverButton::setHovered(bool hovered) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  update();
  emit hoveredChanged(hovered_);
}

QSize HoverButton::sizeHint() const {
  return layout() != nullptr ? layout()->sizeHint() : QSize(16, 16);
}

QSize HoverButton::minimumSizeHint() const {
  return layout() != nullptr ? layout()->minimumSize() : QSize(0, 0);
}

bool HoverButton::hasHeightForWidth() const {
  return layout() != nullptr && layout()->hasHeightForWidth();
}

int HoverButton::heightForWidth(int width) const {
  return layout() != nullptr ? layout()->totalHeightForWidth(width) : -1;
}

void HoverButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintSurface(painter, QRectF(rect()), currentLook());
}

void HoverButton::keyPressEvent(QKeyEvent* event) {
  // Space is the button's own key already; Enter and Return press it too.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (!event->isAutoRepeat()) click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

bool HoverButton::focusNextPrevChild(bool next) {
  // Qt asks this when the button is turned off while it holds the focus (a disabled button gets
  // no key, so Tab never does): it keeps the focus. A hidden one lets it go as usual.
  if (!isEnabled() && hasFocus() && isVisible()) return true;
  return QAbstractButton::focusNextPrevChild(next);
}

void HoverButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  setHovered(true);
}

void HoverButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHovered(false);
}

void HoverButton::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  setHovered(false);
}

void HoverButton::childEvent(QChildEvent* event) {
  QAbstractButton::childEvent(event);
  // The label's parts only show; every click belongs to the button.
  if (event->added() && event->child()->isWidgetType()) {
    static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

bool HoverButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

HoverButton* symbolButton(SymbolIcon* icon, int side) {
  auto* button = new HoverButton;
  button->setFixedSize(side, side);
  auto* box = hstack(button, 0);
  box->setAlignment(Qt::AlignCenter);
  box->addWidget(icon);
  return button;
}

HoverButton* textButton(TextLabel* text, int padX, int padY) {
  auto* button = new HoverButton;
  hstack(button, 0)->setContentsMargins(padX, padY, padX, padY);
  button->layout()->addWidget(text);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  button->setAccessibleName(text->text());  // the text it draws, for screen readers
  return button;
}

}  // namespace meterly
