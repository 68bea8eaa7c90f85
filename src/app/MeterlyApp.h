#pragma once

#include <QObject>

#include <memory>

namespace meterly {

class AppSettings;
class PanelWindow;
class TrayController;
class UsageStore;

// The tray application: one settings object and one store for the life of the process, the tray
// item and the panel. Without a tray on the desktop the panel opens as an ordinary window at
// start, and closing it ends the app.
class MeterlyApp : public QObject {
  Q_OBJECT

 public:
  MeterlyApp();
  ~MeterlyApp() override;

  AppSettings& settings() const { return *settings_; }
  UsageStore& store() const { return *store_; }
  PanelWindow& panel() const { return *panel_; }
  bool hasTray() const { return tray_ != nullptr; }

  // Shows the panel next to the tray item (its place, when known), or the window.
  void openPanel(const QRect& anchor);

  // Runs the app in a new QApplication until it quits; returns the exit status.
  static int exec(int argc, char** argv);

 private:
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<UsageStore> store_;
  std::unique_ptr<PanelWindow> panel_;
  std::unique_ptr<TrayController> tray_;
};

}  // namespace meterly
