#pragma once

#include "app/views/kit/TextLabel.h"

namespace meterly {

// A one-line text on a capsule (or rounded rectangle) of its own fill, padded around the text.
class PillLabel : public TextLabel {
  Q_OBJECT

 public:
  PillLabel(const QString& text, const QFont& font, const QColor& textColor, const QColor& fill,
            int padX, double padY, QWidget* parent = nullptr);

  QColor fill() const { return fill_; }
  void setFill(const QColor& fill);
  // A rounded rectangle of this radius instead of a capsule.
  void setRadius(double radius);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  double radius_ = -1;  // below 0: capsule
};

}  // namespace meterly
