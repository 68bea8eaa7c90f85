/*
 * Shows one symbol centred in a fixed square box. pixmap() renders a symbol through SymbolIcons at
 * the needed device-pixel size and caches it, and paintEvent asks it for the pixmap at the current
 * scale and screen ratio.
 */
#include "app/views/kit/SymbolIcon.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "app/platform/SymbolIcons.h"

namespace meterly {

SymbolIcon::SymbolIcon(const QString& name, double size, const QColor& color, QWidget* parent)
    : QWidget(parent), name_(name), size_(size), color_(color) {
  const int box = static_cast<int>(std::ceil(size));
  setFixedSize(box, box);
}

void SymbolIcon::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void SymbolIcon::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  update();
}

void SymbolIcon::setScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  update();
}

QSize SymbolIcon::sizeHint() const { return size(); }

QPixmap SymbolIcon::pixmap(const QString& name, double size, const QColor& color,
                           double devicePixelRatio) {
  if (SymbolIcons::resourcePath(name.toStdString()).isEmpty() || size <= 0) return {};
  const QString key = QStringLiteral("%1|%2|%3|%4")
                          .arg(name)
                          .arg(size)
                          .arg(color.name(QColor::HexArgb))
                          .arg(devicePixelRatio);
  // This is a process-wide cache keyed by all four inputs. Entries are never removed, and failed
  // renders are not stored.
  static QHash<QString, QPixmap> cache;
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;

  // The side is in device pixels, at least 1: size 13 at ratio 1.5 gives 19.5, rounded up to 20.
  const int side = std::max(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
  const QImage image = SymbolIcons::image(name.toStdString(), side, color);
  if (image.isNull()) return {};
  QPixmap result = QPixmap::fromImage(image);
  result.setDevicePixelRatio(devicePixelRatio);
  cache.insert(key, result);
  return result;
}

void SymbolIcon::paintEvent(QPaintEvent*) {
  const double ratio = devicePixelRatioF();
  const QPixmap drawn = pixmap(name_, size_ * scale_, color_, ratio);
  if (drawn.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF logical(drawn.width() / ratio, drawn.height() / ratio);
  // Centring is done in logical pixels. With scale 0.5, a 14 px symbol at ratio 2 renders 14
  // device pixels, which is 7 logical, so it is drawn at 3.5.
  const QPointF origin((width() - logical.width()) / 2, (height() - logical.height()) / 2);
  painter.drawPixmap(origin, drawn);
}

}  // namespace meterly
