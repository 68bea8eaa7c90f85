#include "app/TrayController.h"

#include <QAction>
#include <QEvent>
#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <optional>
#include <vector>

#include "app/AppSettings.h"
#include "app/UsageStore.h"
#include "app/Theme.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/platform/SymbolIcons.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

namespace {

// The text's share of the icon's height when it is drawn in, and the smallest font (as a share of
// the height) that is still read at a glance.
constexpr double textShare = 0.36;
constexpr double smallestFontShare = 0.28;
// Below this font size (capitals about 8 px high) letters under the symbol are a smudge, not
// text: a small icon shows the symbol alone and leaves the text to the tooltip.
constexpr int legibleFontPixels = 11;
// The opacity of the icon's backing in the contrasting colour.
constexpr double backingOpacity = 0.9;

QFont iconFont(int pixels) {
  QFont font = QApplication::font();
  font.setPixelSize(std::max(1, pixels));
  font.setBold(true);
  return font;
}

// The largest legible font in which the text fits the icon's width.
std::optional<QFont> fittingFont(const QString& text, int size) {
  if (text.isEmpty()) return std::nullopt;
  const int largest = static_cast<int>(size * textShare);
  const int smallest = std::max(legibleFontPixels, static_cast<int>(size * smallestFontShare));
  for (int pixels = largest; pixels >= smallest; --pixels) {
    const QFont font = iconFont(pixels);
    if (QFontMetricsF(font).horizontalAdvance(text) <= size) return font;
  }
  return std::nullopt;
}

// The drawing's silhouette: every pixel that is drawn or enclosed by the drawing (the face of the
// dial, the inside of the triangle) is opaque; the pixels outside keep the drawing's own coverage,
// so the edge stays smooth.
QImage silhouette(const QImage& drawing) {
  const QImage shape = drawing.convertToFormat(QImage::Format_ARGB32);
  const int w = shape.width();
  const int h = shape.height();
  const auto open = [&](int x, int y) { return qAlpha(shape.pixel(x, y)) < 128; };
  // Outside: what the border reaches through pixels that are mostly not drawn.
  std::vector<char> outside(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  std::vector<QPoint> pending;
  const auto reach = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    char& seen = outside[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    if (seen || !open(x, y)) return;
    seen = 1;
    pending.emplace_back(x, y);
  };
  for (int x = 0; x < w; ++x) {
    reach(x, 0);
    reach(x, h - 1);
  }
  for (int y = 0; y < h; ++y) {
    reach(0, y);
    reach(w - 1, y);
  }
  while (!pending.empty()) {
    const QPoint p = pending.back();
    pending.pop_back();
    reach(p.x() + 1, p.y());
    reach(p.x() - 1, p.y());
    reach(p.x(), p.y() + 1);
    reach(p.x(), p.y() - 1);
  }
  QImage filled(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool out = outside[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
      filled.setPixel(x, y, qPremultiply(qRgba(0, 0, 0, out ? qAlpha(shape.pixel(x, y)) : 255)));
    }
  }
  return filled;
}

}  // namespace

TrayController::TrayController(UsageStore* store, AppSettings* settings,
                               std::function<void(const QRect&)> openPanel, QObject* parent)
    : QObject(parent),
      store_(store),
      settings_(settings),
      openPanel_(std::move(openPanel)),
      menu_(std::make_unique<QMenu>()),
      tray_(std::make_unique<QSystemTrayIcon>()) {
  QObject::connect(menu_->addAction(QStringLiteral("打开面板")), &QAction::triggered, this,
                   [this] {
                     if (openPanel_) openPanel_(tray_->geometry());
                   });
  QObject::connect(menu_->addAction(QStringLiteral("退出 Meterly")), &QAction::triggered, qApp,
                   &QApplication::quit);
  tray_->setContextMenu(menu_.get());
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger ||
                         reason == QSystemTrayIcon::DoubleClick) {
                       if (openPanel_) openPanel_(tray_->geometry());
                     }
                   });
  QObject::connect(store, &UsageStore::changed, this, &TrayController::update);
  QObject::connect(settings, &AppSettings::changed, this, &TrayController::update);
  // A dark or light desktop (the portal's preference, or a new palette) redraws the icon at once.
  QObject::connect(&DesktopColorScheme::shared(), &DesktopColorScheme::changed, this,
                   &TrayController::update);
  update();
}

TrayController::~TrayController() = default;

bool TrayController::isTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayController::show() { tray_->show(); }

QRect TrayController::geometry() const { return tray_->geometry(); }

QString TrayController::toolTip() const { return tray_->toolTip(); }

QIcon TrayController::currentIcon() const { return tray_->icon(); }

bool TrayController::textFits(const std::string& text, int size) {
  return fittingFont(QString::fromStdString(text), size).has_value();
}

QImage TrayController::renderIcon(const std::string& symbol, const std::string& text,
                                  const QColor& color, int size) {
  const QString label = QString::fromStdString(text);
  const auto font = fittingFont(label, size);
  if (!font) return SymbolIcons::image(symbol, size, color);
  QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const int textHeight = static_cast<int>(size * textShare);
  const int symbolSize = size - textHeight;
  painter.drawImage((size - symbolSize) / 2, 0, SymbolIcons::image(symbol, symbolSize, color));
  painter.setPen(color);
  painter.setFont(*font);
  painter.drawText(QRect(0, symbolSize, size, textHeight), Qt::AlignCenter, label);
  return canvas;
}

TrayController::Ink TrayController::inkFor(bool darkDesktop) {
  // The panel's own text colours of the two appearances.
  Theme darkTheme;
  darkTheme.isDark = true;
  Theme lightTheme;
  lightTheme.isDark = false;
  const QColor light = darkTheme.textPrimary();
  const QColor dark = lightTheme.textPrimary();
  if (darkDesktop) return {light, withOpacity(dark, backingOpacity)};
  return {dark, withOpacity(light, backingOpacity)};
}

QImage TrayController::desktopIcon(const std::string& symbol, const std::string& text,
                                   bool darkDesktop, int size) {
  const Ink ink = inkFor(darkDesktop);
  // The backing: the drawing's silhouette (its enclosed parts filled) in the contrasting colour,
  // grown along its outer contour only. On a panel of the other kind the drawing then stands on
  // a face of its own (the needle on the dial, the mark inside the triangle) instead of on the
  // panel; the gaps inside the drawing are not blurred by copies of its strokes.
  const QImage face = silhouette(renderIcon(symbol, text, Qt::black, size));
  QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  const int reach = std::max(1, size / 22);
  for (int dx = -reach; dx <= reach; ++dx) {
    for (int dy = -reach; dy <= reach; ++dy) {
      if (dx * dx + dy * dy <= reach * reach + 1) painter.drawImage(dx, dy, face);
    }
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(canvas.rect(), ink.halo);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(0, 0, renderIcon(symbol, text, ink.glyph, size));
  return canvas;
}

void TrayController::update() {
  if (!store_) return;
  const std::string text = store_->menuBarText();
  const std::string symbol = store_->menuBarIcon();
  const QString tip = text.empty() ? QStringLiteral("Meterly") : QString::fromStdString(text);
  if (tray_->toolTip() != plainToolTip(tip)) tray_->setToolTip(plainToolTip(tip));

  const bool dark = DesktopColorScheme::shared().isDark();
  const QString key = QString::fromStdString(symbol + "\n" + text + (dark ? "\ndark" : "\nlight"));
  if (key == lastKey_) return;  // nothing to draw anew
  lastKey_ = key;
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    icon.addPixmap(QPixmap::fromImage(desktopIcon(symbol, text, dark, size)));
  }
  tray_->setIcon(icon);
}

}  // namespace meterly
