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
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "app/views/kit/ScrollAreaAccessible.h"

namespace meterly {

namespace {

// A click on the tray item first takes the focus from an open popup, which closes it; the click
// that follows must not open it again at once.
constexpr qint64 reopenGuardMs = 300;
// The gap between the popup and its tray item.
constexpr int anchorGap = 4;
// How many of the sizes a window asked for are remembered.
constexpr std::size_t askedSizesKept = 8;

QScreen* screenAt(const QPoint& point) {
  QScreen* screen = QGuiApplication::screenAt(point);
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

PanelWindow::PanelWindow(QWidget* content, Mode mode, QWidget* parent)
    : QWidget(parent), content_(content), mode_(mode), layout_(new QVBoxLayout(this)) {
  // The window's scroll bar comes and goes with the page's height while a screen reader reads it.
  ScrollAreaAccessible::install();
  layout_->setContentsMargins(0, 0, 0, 0);
  setWindowTitle(QStringLiteral("Meterly"));
  content_->installEventFilter(this);
  applyMode();
}

void PanelWindow::applyMode() {
  if (mode_ == Mode::popup) {
    if (scroll_ != nullptr) {
      scroll_->takeWidget();
      // Gone once the events of now are handled, as a screen reader's bridge is told of it.
      layout_->removeWidget(scroll_);
      scroll_->hide();
      scroll_->deleteLater();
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
  // Never narrower than the content with the room of the scroll bar, whether it shows or not:
  // nothing is cut sideways, and the width does not jump as the bar comes and goes.
  scroll_->setMinimumWidth(contentSize().width() + scroll_->verticalScrollBar()->sizeHint().width());
  layout_->addWidget(scroll_);
  setWindowFlags(Qt::Window);
  placement_.reset();
  userSized_ = false;
  askedSizes_.clear();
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
    followContent();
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

QSize PanelWindow::contentSize() const {
  // A widget's size hint is its layout's, which knows nothing of a fixed width set on the widget.
  return content_->sizeHint().expandedTo(content_->minimumSize()).boundedTo(content_->maximumSize());
}

QMargins PanelWindow::frameMargins() const {
  return windowHandle() != nullptr && isVisible() ? windowHandle()->frameMargins() : frameAllowance;
}

void PanelWindow::followContent() {
  if (mode_ != Mode::window || userSized_) return;
  QScreen* screen = placement_.placed() ? this->screen() : screenAt(geometry().center());
  if (screen == nullptr) return;
  const QMargins frame = frameMargins();
  const QSize wanted = contentSize() + QSize(scroll_->verticalScrollBar()->sizeHint().width(), 0);
  askFor(
      placement_.follow(wanted, minimumSizeHint(), geometry(), frame, screen->availableGeometry()),
      frame);
}

void PanelWindow::askFor(const QRect& rect, const QMargins& frame) {
  if (rect.size() != size()) resizeAsked(rect.size());
  if (!testAttribute(Qt::WA_WState_Created) || !isVisible()) {
    // Not on screen: placed by its frame, as the window manager will place it.
    move(rect.topLeft() - QPoint(frame.left(), frame.top()));
  } else if (rect.topLeft() != geometry().topLeft()) {
    // A window's move takes its frame's place as Qt knows it: the window itself lands at `rect`.
    move(rect.topLeft() - (geometry().topLeft() - pos()));
  }
}

void PanelWindow::resizeAsked(const QSize& size) {
  askedSizes_.push_back(size);
  if (askedSizes_.size() > askedSizesKept) askedSizes_.erase(askedSizes_.begin());
  resize(size);
}

void PanelWindow::keepFrameOnScreen() {
  if (mode_ != Mode::window || !isVisible() || !placement_.placed()) return;
  QScreen* screen = this->screen();
  if (screen == nullptr) return;
  const QMargins frame = frameMargins();
  if (const auto kept =
          placement_.reported(geometry(), frame, screen->availableGeometry(), !userSized_)) {
    askFor(*kept, frame);
  }
}

void PanelWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A window manager that frames the window moves it into the frame, or says where it put it.
  if (mode_ == Mode::window) keepFrameOnScreen();
}

void PanelWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A size that comes from the window system and that this window never asked for is the user's.
  if (mode_ == Mode::window && event->spontaneous() && isVisible() &&
      std::find(askedSizes_.begin(), askedSizes_.end(), event->size()) == askedSizes_.end()) {
    userSized_ = true;
  }
  if (mode_ == Mode::window) keepFrameOnScreen();
  // A popup that grows or shrinks with its page keeps its edge at the tray item.
  if (mode_ == Mode::popup && isVisible() && !anchor_.isNull()) placeNear(anchor_, event->size());
}

void PanelWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The frame comes with the window manager's own time: each showing of the window (its first
  // drawing, its activation) checks it again, as its moves and sizes do.
  if (windowHandle() != nullptr) windowHandle()->installEventFilter(this);
  QTimer::singleShot(0, this, &PanelWindow::keepFrameOnScreen);
}

bool PanelWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose && mode_ == Mode::window) {
    QTimer::singleShot(0, this, &PanelWindow::keepFrameOnScreen);
  }
  // The content asks for a new layout (a page, data that came): the window follows once that is
  // done.
  if (watched == content_ && event->type() == QEvent::LayoutRequest && mode_ == Mode::window &&
      !userSized_ && isVisible() && !followPending_) {
    followPending_ = true;
    QTimer::singleShot(0, this, [this] {
      followPending_ = false;
      if (isVisible()) followContent();
    });
  }
  return QWidget::eventFilter(watched, event);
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
  // The window manager activates a window it has framed.
  if (mode_ == Mode::window && event->type() == QEvent::ActivationChange) keepFrameOnScreen();
  if (mode_ == Mode::popup && event->type() == QEvent::ActivationChange && isVisible() &&
      !isActiveWindow()) {
    hide();
    sinceHidden_.start();
  }
}

}  // namespace meterly
