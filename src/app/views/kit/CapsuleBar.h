#pragma once

#include <QColor>
#include <QWidget>

namespace meterly {

// A thin bar: a capsule track across the width and, from the leading edge, a capsule of the
// filled share. Any share above 0 shows at least a stub of `minStub` pixels; 0 shows none.
class CapsuleBar : public QWidget {
  Q_OBJECT

 public:
  CapsuleBar(int height, const QColor& track, const QColor& fill, double percent,
             QWidget* parent = nullptr);

  double percent() const { return percent_; }
  void setPercent(double percent);
  void setColors(const QColor& track, const QColor& fill);
  QColor fillColor() const { return fill_; }
  QColor trackColor() const { return track_; }
  // The width of the filled capsule at a given bar width.
  static double fillWidth(double width, double percent, double minStub = 4);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor track_;
  QColor fill_;
  double percent_;
};

}  // namespace meterly
