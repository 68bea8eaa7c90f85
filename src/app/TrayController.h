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
// every change of the store and the settings.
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

  QString toolTip() const;  // the menu-bar text, or "Meterly" when it is empty
  QIcon currentIcon() const;

  // The icon of a symbol and a menu-bar text on a square of `size` pixels: the text goes below a
  // smaller symbol when it fits the width at a legible size, else the symbol fills the square.
  static QImage renderIcon(const std::string& symbol, const std::string& text,
                           const QColor& color, int size);
  // Whether renderIcon draws the text in.
  static bool textFits(const std::string& text, int size);

 public slots:
  void update();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<UsageStore> store_;
  QPointer<AppSettings> settings_;
  std::function<void(const QRect&)> openPanel_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  QString lastKey_;
};

}  // namespace meterly
