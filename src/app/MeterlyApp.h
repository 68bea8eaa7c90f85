#pragma once

#include <QObject>

#include <memory>

#include "app/MemoryTrim.h"

namespace meterly {

class AppSettings;
class PanelWindow;
class TrayController;
class TrayWatcher;
class UsageStore;

// The tray application: one settings object and one store for the life of the process, the tray
// item and the panel. Without a tray on the desktop the panel opens as an ordinary window at
// start, and closing it ends the app; a tray that comes later is moved into: the window closes and
// the icon takes over. With a tray the icon is shown first and the panel is built a moment later
// (or at the first click).
class MeterlyApp : public QObject {
  Q_OBJECT

 public:
  // How long after the tray icon the panel is built.
  static constexpr int panelBuildDelayMs = 1000;

  MeterlyApp();
  ~MeterlyApp() override;

  AppSettings& settings() const { return *settings_; }
  UsageStore& store() const { return *store_; }
  // The panel, built on first use.
  PanelWindow& panel();
  bool hasTray() const { return tray_ != nullptr; }

  // Shows the panel next to the tray item (its place, when known), or the window.
  void openPanel(const QRect& anchor);
  // Brings the panel to the front (a click on a notification, another start of the app): next to
  // the tray item when its place is known, else at the pointer; an open panel stays open.
  void bringPanelForward();
  // Moves into a tray that has come, when Qt can show an icon in it.
  void adoptTray();

  // Runs the app in a new QApplication until it quits; returns the exit status.
  static int exec(int argc, char** argv);

 private:
  void showTray();

  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<UsageStore> store_;
  std::unique_ptr<MemoryTrim> memoryTrim_;
  std::unique_ptr<PanelWindow> panel_;
  std::unique_ptr<TrayController> tray_;
  std::unique_ptr<TrayWatcher> trayWatcher_;
};

}  // namespace meterly
