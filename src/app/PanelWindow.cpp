#include "app/PanelWindow.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace meterly {

namespace {

// A click on the tray item first takes the focus from an open popup, which closes it; the click
// that follows must not open it again at once.
constexpr qint64 reopenGuardMs = 300;

}  // namespace

PanelWindow::PanelWindow(QWidget* content, Mode mode, QWidget* parent)
    : QWidget(parent), content_(content), mode_(mode) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
  setWindowTitle(QStringLiteral("Meterly"));
  if (mode_ == Mode::popup) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  } else {
    setWindowFlags(Qt::Window);
  }
}

void PanelWindow::present(const QRect& anchor) {
  if (mode_ == Mode::popup) {
    if (isVisible()) {
      hide();
      return;
    }
    if (sinceHidden_.isValid() && sinceHidden_.elapsed() < reopenGuardMs) return;
    adjustSize();
    placeNear(anchor);
  }
  show();
  raise();
  activateWindow();
}

void PanelWindow::placeNear(const QRect& anchor) {
  const QPoint point = anchor.isEmpty() ? QCursor::pos() : anchor.center();
  QScreen* screen = QGuiApplication::screenAt(point);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize size = sizeHint().expandedTo(minimumSizeHint());
  // Below an item in the upper half of the screen, above one in the lower half.
  const bool below = point.y() < area.center().y();
  const int top = below ? (anchor.isEmpty() ? point.y() : anchor.bottom()) + 4
                        : (anchor.isEmpty() ? point.y() : anchor.top()) - size.height() - 4;
  const int left = point.x() - size.width() / 2;
  move(std::clamp(left, area.left(), std::max(area.left(), area.right() - size.width())),
       std::clamp(top, area.top(), std::max(area.top(), area.bottom() - size.height())));
}

bool PanelWindow::holdsNativeWindow() const { return testAttribute(Qt::WA_WState_Created); }

void PanelWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit hidden();
  // Once the hiding is over (not from within it).
  if (!event->spontaneous()) QTimer::singleShot(0, this, &PanelWindow::releaseNativeWindow);
}

void PanelWindow::releaseNativeWindow() {
  // A closed panel kept its window and, with it, a drawing buffer the size of the panel (about
  // 0.7 MiB, shared with the display server) for as long as the app runs. The next showing makes
  // both again, at the same place, and opens no slower.
  if (isVisible() || !holdsNativeWindow()) return;
  destroy();
}

void PanelWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (mode_ == Mode::popup && event->type() == QEvent::ActivationChange && isVisible() &&
      !isActiveWindow()) {
    hide();
    sinceHidden_.start();
  }
}

}  // namespace meterly
