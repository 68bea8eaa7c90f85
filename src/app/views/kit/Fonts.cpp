/*
 * Builds the panel's QFont from a size in logical pixels. The size is converted to points with the
 * primary screen's logical DPI, the panel weight is mapped onto Qt's, and the order of the family
 * list decides which face supplies the digits.
 */
#include "app/views/kit/Fonts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace meterly {
namespace {

QFont::Weight qtWeight(Weight weight) {
  switch (weight) {
    case Weight::regular: return QFont::Normal;
    case Weight::medium: return QFont::Medium;
    case Weight::semibold: return QFont::DemiBold;
    case Weight::bold: return QFont::Bold;
  }
  // Reached only for a value outside the four enumerators.
  return QFont::Normal;
}

double logicalDpi() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const double dpi = screen->logicalDotsPerInchY();
    if (dpi > 0) return dpi;
  }
  // Used when there is no screen or it reports a non-positive DPI.
  return 96;
}

}  // namespace

QFont panelFont(double size, Weight weight, bool monoDigits) {
  QFont font;
  // DejaVu Sans has figures of one width; the CJK face covers everything else.
  font.setFamilies(monoDigits ? QStringList{"DejaVu Sans", "Noto Sans CJK SC", "sans-serif"}
                              : QStringList{"Noto Sans CJK SC", "DejaVu Sans", "sans-serif"});
  // At 96 dpi, 12 px gives 12 × 72 / 96 = 9 pt, which Qt draws back at 12 logical pixels.
  font.setPointSizeF(size * 72.0 / logicalDpi());
  font.setWeight(qtWeight(weight));
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace meterly
