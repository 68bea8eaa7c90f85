#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QSystemTrayIcon;

namespace meterly {

class AppSettings;
class UsageStore;

// The tray item: the store's menu-bar symbol as its icon (with the menu-bar text drawn in when it
// fits), the text in the tooltip, a click that opens the panel and a menu with quit. It follows
// every change of the store, the settings and the desktop's colour scheme.
class TrayController : public QObject {
  Q_OBJECT

 public:
  // `openPanel` gets the tray item's place on the screen (empty when the host does not say).
  TrayController(UsageStore* store, AppSettings* settings,
                 std::function<void(const QRect&)> openPanel, QObject* parent = nullptr);
  ~TrayController() override;

  // Whether the desktop has a tray to show the item in.
  static bool isTrayAvailable();
  void show();
  // The tray item's place on the screen; empty when the host does not say.
  QRect geometry() const;

  QString toolTip() const;  // the menu-bar text, or "Meterly" when it is empty
  QIcon currentIcon() const;

  // The icon of a symbol and a menu-bar text on a square of `size` pixels: the text goes below a
  // smaller symbol when it fits the width at a legible size (capitals about 8 px high, so not on
  // the smallest icons), else the symbol fills the square.
  static QImage renderIcon(const std::string& symbol, const std::string& text,
                           const QColor& color, int size);
  // The colours of the tray icon for a dark or a light desktop: a light drawing on a dark one
  // and the other way round, each on a backing of the other, so the icon stays legible on a
  // panel that does not follow the desktop's preference.
  struct Ink {
    QColor glyph;
    QColor halo;
  };
  static Ink inkFor(bool darkDesktop);
  // renderIcon in the ink of the desktop, standing on its backing: the drawing's silhouette
  // (its enclosed parts filled) grown by about a pixel, in the other colour.
  static QImage desktopIcon(const std::string& symbol, const std::string& text, bool darkDesktop,
                            int size);
  // Whether renderIcon draws the text in.
  static bool textFits(const std::string& text, int size);

 public slots:
  void update();

 private:
  QPointer<UsageStore> store_;
  QPointer<AppSettings> settings_;
  std::function<void(const QRect&)> openPanel_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  QString lastKey_;
};

}  // namespace meterly
