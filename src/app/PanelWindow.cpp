#include "app/PanelWindow.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace meterly {

namespace {

// A click on the tray item first takes the focus from an open popup, which closes it; the click
// that follows must not open it again at once.
constexpr qint64 reopenGuardMs = 300;
// The gap between the popup and its tray item.
constexpr int anchorGap = 4;

QScreen* screenAt(const QPoint& point) {
  QScreen* screen = QGuiApplication::screenAt(point);
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

PanelWindow::PanelWindow(QWidget* content, Mode mode, QWidget* parent)
    : QWidget(parent), content_(content), mode_(mode), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  setWindowTitle(QStringLiteral("Meterly"));
  applyMode();
}

void PanelWindow::applyMode() {
  if (mode_ == Mode::popup) {
    if (scroll_ != nullptr) {
      scroll_->takeWidget();
      delete scroll_;
      scroll_ = nullptr;
    }
    layout_->addWidget(content_);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    return;
  }
  // A window may be lower than its content (a low screen, or made so by the user): the content
  // scrolls in it, header and footer included.
  layout_->removeWidget(content_);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("windowScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes through the content's controls only
  scroll_->setWidget(content_);
  scroll_->setMinimumWidth(content_->sizeHint().width() +
                           scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_));
  layout_->addWidget(scroll_);
  setWindowFlags(Qt::Window);
  windowFitted_ = false;
}

void PanelWindow::setMode(Mode mode) {
  if (mode == mode_) return;
  hide();
  mode_ = mode;
  anchor_ = {};
  applyMode();
}

void PanelWindow::present(const QRect& anchor) {
  if (mode_ == Mode::popup) {
    if (isVisible()) {
      hide();
      return;
    }
    if (sinceHidden_.isValid() && sinceHidden_.elapsed() < reopenGuardMs) return;
    anchor_ = anchor.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : anchor;
    adjustSize();
    placeNear(anchor_, sizeHint().expandedTo(minimumSizeHint()));
  } else {
    if (!windowFitted_) fitWindowToScreen();
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  }
  show();
  raise();
  activateWindow();
}

void PanelWindow::bringForward(const QRect& anchor) {
  if (mode_ == Mode::popup && isVisible()) {
    raise();
    activateWindow();
    return;
  }
  present(anchor);
}

void PanelWindow::placeNear(const QRect& anchor, const QSize& size) {
  const QPoint point = anchor.center();
  QScreen* screen = screenAt(point);
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // Below an item in the upper half of the screen, above one in the lower half: the edge next to
  // the item stays there whatever the panel's height.
  const bool below = point.y() < area.center().y();
  const int top = below ? anchor.bottom() + anchorGap : anchor.top() - size.height() - anchorGap;
  const int left = point.x() - size.width() / 2;
  move(std::clamp(left, area.left(), std::max(area.left(), area.right() + 1 - size.width())),
       std::clamp(top, area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
}

void PanelWindow::fitWindowToScreen() {
  windowFitted_ = true;
  QScreen* screen = screenAt(geometry().center());
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame is known once the window has been shown; before, a title bar's allowance is kept.
  const QMargins frame =
      windowHandle() != nullptr && isVisible() ? windowHandle()->frameMargins() : frameAllowance;
  const int scrollBar = scroll_ != nullptr ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
  const QSize wanted = content_->sizeHint() + QSize(scrollBar, 0);
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  const QSize size = wanted.boundedTo(room).expandedTo(minimumSizeHint());
  resize(size);
  // A window's position is its frame's: centred on the screen's free area.
  const QSize outer = size.grownBy(frame);
  move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
       area.top() + std::max(0, (area.height() - outer.height()) / 2));
  frameUnchecked_ = true;
  QTimer::singleShot(0, this, &PanelWindow::keepFrameOnScreen);
}

void PanelWindow::keepFrameOnScreen() {
  // Once: the window manager's frame around the window just shown is checked against the screen.
  if (mode_ != Mode::window || !frameUnchecked_ || !isVisible()) return;
  frameUnchecked_ = false;
  QScreen* screen = this->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  if (area.contains(outer)) return;
  const int frameWidth = outer.width() - inner.width();
  const int frameHeight = outer.height() - inner.height();
  resize(std::min(width(), area.width() - frameWidth), std::min(height(), area.height() - frameHeight));
  const QSize size = frameGeometry().size();
  move(std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
       std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
}

void PanelWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A window manager that frames the window moves it into the frame (or says where it put it).
  if (mode_ == Mode::window && frameUnchecked_ && frameGeometry() != geometry()) keepFrameOnScreen();
}

void PanelWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A popup that grows or shrinks with its page keeps its edge at the tray item.
  if (mode_ == Mode::popup && isVisible() && !anchor_.isNull()) placeNear(anchor_, event->size());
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

void PanelWindow::keyPressEvent(QKeyEvent* event) {
  if (mode_ == Mode::popup && event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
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
