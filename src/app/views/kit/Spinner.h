#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace meterly {

// A small indeterminate progress indicator: an arc that turns while the widget is shown.
class Spinner : public QWidget {
  Q_OBJECT

 public:
  Spinner(double size, const QColor& color, QWidget* parent = nullptr);

  void setColor(const QColor& color);
  QColor color() const { return color_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QColor color_;
  QTimer* timer_;
  int angle_ = 0;
};

}  // namespace meterly
