#pragma once

#include <QAbstractButton>

#include "app/views/kit/Surface.h"

namespace meterly {

// A plain button of the panel: no chrome, whatever its layout holds is its label, and its whole
// shape takes clicks. It draws one surface look while the pointer is away and may draw another
// while the pointer is over it. With `pointingHand` the pointer turns into the pointing hand over
// it; the cursor belongs to the widget, so it is restored however the button goes away.
//
// The keyboard reaches it with Tab (a click never gives it the focus), and Space, Enter or Return
// press it. While it holds a focus that came from the keyboard, the focus ring shows round it
// (FocusRing).
//
// A button that is turned off while it holds the focus (busy, or with nothing left to do) keeps
// the focus and its ring: Qt would hand the focus to the next control, where a second Space or
// Enter meant for this one would do something else. Disabled, it takes no click, key or `click()`,
// and screen readers tell it as unavailable; Tab and Shift+Tab lead on from it as from any other.
class HoverButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit HoverButton(QWidget* parent = nullptr);

  void setLooks(const SurfaceLook& normal, const SurfaceLook& hovered);
  void setLook(const SurfaceLook& look) { setLooks(look, look); }
  const SurfaceLook& currentLook() const { return hovered_ ? hoveredLook_ : normalLook_; }

  void setPointingHand(bool on);
  bool pointingHand() const { return pointingHand_; }

  bool isHovered() const { return hovered_; }
  // Sets the hover state as the pointer would (tests and keyboard-less platforms).
  void setHovered(bool hovered);
  // Whether the focus ring is drawn: the button holds a focus the keyboard gave it.
  bool showsFocusRing() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 signals:
  void hoveredChanged(bool hovered);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void childEvent(QChildEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  SurfaceLook normalLook_;
  SurfaceLook hoveredLook_;
  bool hovered_ = false;
  bool pointingHand_ = false;
};

class SymbolIcon;
class TextLabel;

// A square button of `side` pixels with one symbol in its middle.
HoverButton* symbolButton(SymbolIcon* icon, int side);
// A button that fits one text, padded `padX` and `padY` around it.
HoverButton* textButton(TextLabel* text, int padX, int padY);

}  // namespace meterly
