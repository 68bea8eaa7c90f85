#pragma once

#include <QColor>
#include <QWidget>

namespace meterly {

// The look of a rounded surface: fill, outline and an optional soft shadow below.
struct SurfaceLook {
  QColor fill = Qt::transparent;
  QColor outline = Qt::transparent;
  double outlineWidth = 1;
  double radius = 8;       // ignored for a capsule
  bool capsule = false;    // the short ends are half circles
  QColor shadow = Qt::transparent;  // drawn 1 px down with a 3 px blur

  bool operator==(const SurfaceLook&) const = default;
};

// Draws a SurfaceLook behind a rectangle, for painters of other widgets.
void paintSurface(QPainter& painter, const QRectF& rect, const SurfaceLook& look);

// A widget that draws a rounded surface behind its layout. With a shadow it keeps a few pixels
// free at the bottom for it; the layout's margins should include shadowMargin().
class Surface : public QWidget {
  Q_OBJECT

 public:
  explicit Surface(const SurfaceLook& look, QWidget* parent = nullptr);

  const SurfaceLook& look() const { return look_; }
  void setLook(const SurfaceLook& look);

  // Pixels below the drawn shape that the shadow may use.
  int shadowMargin() const;
  // Sets a layout's margins to the padding plus the shadow's room.
  void pad(int horizontal, int vertical);
  void pad(int left, int top, int right, int bottom);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SurfaceLook look_;
};

}  // namespace meterly
