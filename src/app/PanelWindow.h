#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>

namespace meterly {

// The frame the panel lives in: with a tray, a frameless popup next to the tray item that closes
// when it loses focus; without one, an ordinary window, so the app stays usable.
class PanelWindow : public QWidget {
  Q_OBJECT

 public:
  enum class Mode { popup, window };

  // Takes ownership of `content`.
  PanelWindow(QWidget* content, Mode mode, QWidget* parent = nullptr);

  Mode mode() const { return mode_; }
  QWidget* content() const { return content_; }

  // Popup: shows next to `anchor` (the tray item's place), or at the mouse pointer when it is
  // empty; a second click on the tray item closes it again. Window: shows and raises it.
  void present(const QRect& anchor = {});

  // Whether the panel holds a window of the windowing system (with its drawing buffer) now. A
  // hidden panel lets go of it a moment after it is closed; the next showing makes a new one.
  bool holdsNativeWindow() const;

 signals:
  // The panel went off screen.
  void hidden();

 protected:
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void placeNear(const QRect& anchor);
  void releaseNativeWindow();

  QWidget* content_;
  Mode mode_;
  QElapsedTimer sinceHidden_;
};

}  // namespace meterly
