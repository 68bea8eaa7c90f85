#include "app/views/kit/FocusRing.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace meterly {
namespace {

// The ring that shows, if any: only one widget holds the focus at a time.
QPointer<FocusRing>& theRing() {
  static QPointer<FocusRing> ring;
  return ring;
}

// Where the ring of `edge` lives: the content of the nearest scroll area above it (the ring then
// scrolls and is clipped with the control), else the window.
QWidget* hostOf(QWidget* edge) {
  for (QWidget* up = edge->parentWidget(); up != nullptr && !up->isWindow(); up = up->parentWidget()) {
    QWidget* viewport = up->parentWidget();
    const auto* area = viewport != nullptr ? qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    if (area != nullptr && area->viewport() == viewport) return up;
  }
  return edge->window();
}

// Watches the widget that takes the focus and shows the ring round its edge after the keyboard
// gave it the focus.
class FocusWatch : public QObject {
 public:
  FocusWatch(QWidget* focusTaker, QWidget* edge, std::function<double()> radius)
      : QObject(focusTaker), edge_(edge), radius_(std::move(radius)) {
    focusTaker->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      keyboardFocus_ = FocusRing::showsAfter(static_cast<QFocusEvent*>(event)->reason(), keyboardFocus_);
      if (keyboardFocus_ && edge_ != nullptr) FocusRing::showAround(edge_, radius_());
    } else if (event->type() == QEvent::FocusOut && edge_ != nullptr) {
      FocusRing::hideFrom(edge_);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QWidget> edge_;
  std::function<double()> radius_;
  bool keyboardFocus_ = false;  // the last focus came from Tab, Shift+Tab or a shortcut
};

}  // namespace

bool FocusRing::showsAfter(Qt::FocusReason reason, bool before) {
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

void FocusRing::attach(QWidget* focusTaker, QWidget* edge, std::function<double()> radius) {
  new FocusWatch(focusTaker, edge, std::move(radius));
}

FocusRing* FocusRing::around(const QWidget* edge) {
  FocusRing* ring = theRing();
  return ring != nullptr && edge != nullptr && ring->edge_ == edge && ring->isVisible() ? ring : nullptr;
}

double FocusRing::innerRadius(double radius) {
  // A corner of radius r set d outside a rectangle clears the rectangle's corner while
  // (r - d) * sqrt(2) <= r, that is r <= d * (2 + sqrt(2)); a little less keeps the corner
  // pixel clear of the line's soft edge.
  constexpr double largest = gap * 3.3;
  return std::clamp(radius + gap, 0.0, largest);
}

FocusRing::FocusRing(QWidget* host) : QWidget(host) {
  setObjectName("focusRing");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void FocusRing::showAround(QWidget* edge, double radius) {
  QWidget* host = hostOf(edge);
  QPointer<FocusRing>& ring = theRing();
  // A ring never moves to another parent: a screen reader walking the widget tree may hold it
  // where it was. The ring of the host left is hidden and kept; each host has its own.
  if (ring != nullptr && ring->parentWidget() != host) {
    ring->release();
    ring = nullptr;
  }
  if (ring == nullptr) {
    ring = host->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly);
    if (ring == nullptr) ring = new FocusRing(host);
  }
  ring->follow(edge, radius);
}

void FocusRing::hideFrom(const QWidget* edge) {
  FocusRing* ring = theRing();
  if (ring != nullptr && ring->edge_ == edge) ring->release();
}

void FocusRing::follow(QWidget* edge, double radius) {
  release();
  edge_ = edge;
  radius_ = radius;
  for (QWidget* up = edge; up != nullptr && up != parentWidget(); up = up->parentWidget()) {
    up->installEventFilter(this);
    watched_.emplace_back(up);
  }
  connect(edge, &QObject::destroyed, this, &FocusRing::release);
  place();
}

void FocusRing::release() {
  for (const QPointer<QWidget>& widget : watched_) {
    if (widget != nullptr) widget->removeEventFilter(this);
  }
  watched_.clear();
  if (edge_ != nullptr) disconnect(edge_, &QObject::destroyed, this, &FocusRing::release);
  edge_ = nullptr;
  hide();
}

void FocusRing::place() {
  if (edge_ == nullptr || !edge_->isVisibleTo(parentWidget())) {
    hide();
    return;
  }
  const QRect edgeRect(edge_->mapTo(parentWidget(), QPoint(0, 0)), edge_->size());
  setGeometry(edgeRect.adjusted(-reach, -reach, reach, reach));
  raise();
  show();
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide) {
    place();
  } else if (type == QEvent::PaletteChange) {
    update();
  } else if (type == QEvent::ParentChange) {
    release();
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
  if (edge_ == nullptr) return;
  // The line's middle, half a line inside the ring's own edge.
  constexpr double half = lineWidth / 2.0;
  const QRectF line = QRectF(rect()).adjusted(half, half, -half, -half);
  const double r = std::min(innerRadius(radius_) + half, line.height() / 2);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(edge_->palette().color(QPalette::Highlight), lineWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(line, r, r);
}

}  // namespace meterly
