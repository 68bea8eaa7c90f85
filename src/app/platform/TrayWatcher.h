#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <optional>

class QDBusServiceWatcher;

namespace meterly {

// Looks for a tray host on the desktop, of either kind: a StatusNotifierWatcher with a host
// registered on the session bus, or (on X11) an owner of the XEmbed tray selection
// `_NET_SYSTEM_TRAY_S<screen>`. The app asks it before Qt's own tray check, which keeps its first
// answer about the bus tray for the life of the process: asked too early, it would never use a
// host that starts later.
class TrayWatcher : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
  static constexpr const char* watcherPath = "/StatusNotifierWatcher";
  static constexpr const char* watcherInterface = "org.kde.StatusNotifierWatcher";
  // How often the XEmbed selection's owner is asked for while watching (one X round trip).
  static constexpr int selectionPollMs = 2000;

  // On the session bus.
  explicit TrayWatcher(QObject* parent = nullptr);
  // On the given bus (tests use a private one).
  explicit TrayWatcher(const QDBusConnection& bus, QObject* parent = nullptr);
  ~TrayWatcher() override;

  // Whether a tray host is there now. Blocks for a bus round trip at most.
  bool trayPresent();
  bool statusNotifierHostPresent();
  bool xembedTrayPresent();

  // Starts watching: trayAppeared is emitted whenever a host comes (a watcher with a host on the
  // bus, a host registering with the watcher, an owner taking the tray selection).
  void start();
  void stop();
  bool watching() const { return watching_; }

 signals:
  void trayAppeared();

 private slots:
  void onHostRegistered();

 private:
  void askHostRegistered();
  void pollSelection();

  QDBusConnection bus_;
  QDBusServiceWatcher* serviceWatcher_ = nullptr;
  QTimer selectionTimer_;
  bool watching_ = false;
  bool selectionOwned_ = false;
};

}  // namespace meterly
