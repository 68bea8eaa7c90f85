#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace meterly {

// One symbol drawn in one colour, `size` logical pixels high, centred in its box. The symbol's
// drawing comes from the symbol table; an unknown name draws nothing.
class SymbolIcon : public QWidget {
  Q_OBJECT

 public:
  SymbolIcon(const QString& name, double size, const QColor& color, QWidget* parent = nullptr);

  QString name() const { return name_; }
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  void setName(const QString& name);
  // Draws the symbol scaled about its centre (1 is natural size).
  void setScale(double scale);
  double scale() const { return scale_; }

  // The symbol as a pixmap of `size` logical pixels at a device pixel ratio.
  static QPixmap pixmap(const QString& name, double size, const QColor& color,
                        double devicePixelRatio = 1.0);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  double size_;
  QColor color_;
  double scale_ = 1.0;
};

}  // namespace meterly
