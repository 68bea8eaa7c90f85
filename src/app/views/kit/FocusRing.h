#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace meterly {

// The ring that shows which control holds a focus the keyboard gave it. A pointer user never sees
// one: a click gives no focus to the panel's controls, and a focus set by the code shows none.
//
// One ring shows at a time, a widget of its own laid over the control's surroundings: it stands
// `gap` pixels outside the control's edge, so it never crosses what the control draws (its label,
// its mark, a chart's scale), and whatever the control's fill it is told apart from it. It is drawn
// in the palette's highlight colour, which the panel sets to the theme's `focusRing()`. It lives in
// the nearest scrolled content above the control, or else in its window, so it scrolls and is
// clipped with the control, and it follows the control's moves and size. Each such place keeps a
// ring of its own, hidden while the focus is elsewhere: a ring never changes parent.
class FocusRing : public QWidget {
  Q_OBJECT

 public:
  static constexpr int gap = 2;              // between the control's edge and the ring
  static constexpr int lineWidth = 2;        // of the ring's line
  static constexpr int reach = gap + lineWidth;  // how far the ring stands out of the control

  // Whether the ring shows after the focus came for `reason`: yes from Tab, Shift+Tab or a
  // shortcut; unchanged (`before`) when the window or a menu gives back the focus it had; no
  // otherwise.
  static bool showsAfter(Qt::FocusReason reason, bool before);

  // From now on the ring goes round `edge` while `focusTaker` (`edge` itself, or the widget
  // inside it that takes the focus, as a text field's line) holds a focus the keyboard gave it.
  // `radius` tells the corner radius of the edge's shape when the ring is placed.
  static void attach(QWidget* focusTaker, QWidget* edge, std::function<double()> radius);

  // Shows the ring round `edge`, whose shape has corners of `radius`; takes it away again while
  // it goes round `edge`. `attach` calls them on the focus's coming and going.
  static void showAround(QWidget* edge, double radius);
  static void hideFrom(const QWidget* edge);

  // The ring, while it goes round `edge`; else null.
  static FocusRing* around(const QWidget* edge);

  // The corner radius of the ring's inner side round an edge of corner `radius`: the edge's own
  // curve, kept small enough that the ring's corners stay outside the edge's rectangle.
  static double innerRadius(double radius);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit FocusRing(QWidget* host);
  void follow(QWidget* edge, double radius);
  void release();
  void place();

  QPointer<QWidget> edge_;
  std::vector<QPointer<QWidget>> watched_;  // the edge and its parents up to the ring's host
  double radius_ = 0;
};

}  // namespace meterly
