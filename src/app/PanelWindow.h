#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <vector>

#include "app/WindowPlacement.h"

class QScrollArea;
class QVBoxLayout;

namespace meterly {

// The frame the panel lives in: with a tray, a frameless popup next to the tray item that closes
// when it loses focus or on Escape; without one, an ordinary window, so the app stays usable.
class PanelWindow : public QWidget {
  Q_OBJECT

 public:
  enum class Mode { popup, window };

  // What the window manager's frame is taken to add before the window has been shown once and
  // its real frame is known: a title bar and thin borders.
  static constexpr QMargins frameAllowance{8, 40, 8, 8};

  // Takes ownership of `content`.
  PanelWindow(QWidget* content, Mode mode, QWidget* parent = nullptr);

  Mode mode() const { return mode_; }
  // Turns the window into the popup or back; the panel is hidden by the change.
  void setMode(Mode mode);
  QWidget* content() const { return content_; }
  // The window's scroll area around the content (none in a popup).
  QScrollArea* scrollArea() const { return scroll_; }

  // Popup: shows next to `anchor` (the tray item's place), or at the mouse pointer when it is
  // empty; a second click on the tray item closes it again. Window: shows and raises it, the
  // first time centred on the screen.
  //
  // A window is never narrower than its content with the vertical scroll bar's room, and its
  // height follows the content's, up to the screen's free area with the frame, for as long as
  // the user has not resized it; from then on it keeps the user's size.
  void present(const QRect& anchor = {});
  // Brings the panel to the front: a closed one opens as present() opens it, an open one is
  // raised (and a minimized window restored), never closed.
  void bringForward(const QRect& anchor = {});

  // Whether the panel holds a window of the windowing system (with its drawing buffer) now. A
  // hidden panel lets go of it a moment after it is closed; the next showing makes a new one.
  bool holdsNativeWindow() const;

 signals:
  // The panel went off screen.
  void hidden();

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void applyMode();
  void placeNear(const QRect& anchor, const QSize& size);
  // The content's size as its layout wants it, within its least and greatest size.
  QSize contentSize() const;
  // The window's frame: the real one once the window is on screen, else the allowance.
  QMargins frameMargins() const;
  // Window: the size the content asks for, within the screen's free area, unless the user has
  // sized it; centred the first time.
  void followContent();
  void resizeAsked(const QSize& size);
  // Window: asks the window system for this rectangle of the window (without the frame, which is
  // taken to be `frame`).
  void askFor(const QRect& rect, const QMargins& frame);
  // Window: its frame's top kept on the screen's free area (WindowPlacement), on every report of
  // the window system: the frame may come before or after the content's growth.
  void keepFrameOnScreen();
  void releaseNativeWindow();

  QWidget* content_;
  Mode mode_;
  QVBoxLayout* layout_;
  QScrollArea* scroll_ = nullptr;
  QElapsedTimer sinceHidden_;
  // Popup: the tray item (or the pointer) it opened at; it stays at that edge as it changes size.
  QRect anchor_;
  // Window: placed once, then kept with its frame on the screen.
  WindowPlacement placement_;
  // Window: resized by the user (through the window manager), so it no longer follows its content.
  bool userSized_ = false;
  bool followPending_ = false;
  // The last sizes this window asked for: the window system's late reports of them are not the
  // user's doing.
  std::vector<QSize> askedSizes_;
};

}  // namespace meterly
