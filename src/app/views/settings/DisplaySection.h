#pragma once

#include <QWidget>

#include "app/Theme.h"
#include "app/views/settings/SettingSwitches.h"

namespace meterly {

class AppSettings;
class PopupPicker;
class SegmentedPicker;
class TextLabel;
class ToggleSwitch;
struct SettingsServices;

// "界面与显示": appearance, tray label, refresh interval, the radar switch and start at login.
// The pickers and the radar switch write the settings; the radar switch also asks for a refresh
// (what it fetches changes). Start at login is read when the page is entered; a switch that could
// not be carried out goes back and says why in the danger colour.
class DisplaySection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int refreshChoices[] = {1, 5, 15, 30};

  DisplaySection(AppSettings* settings, const SettingsServices* services, QWidget* parent = nullptr);
  void setInput(const Theme& theme);
  void enter();

  SegmentedPicker* appearance() const { return appearance_; }
  PopupPicker* menuBarStyle() const { return menuBar_; }
  PopupPicker* refreshInterval() const { return interval_; }
  ToggleSwitch* radarSwitch() const { return radar_; }
  ToggleSwitch* loginSwitch() const { return login_; }
  TextLabel* loginError() const { return loginError_; }
  // The switches that show a setting.
  const SettingSwitches& switches() const { return switches_; }

 signals:
  void refreshRequested();

 private:
  void switchLogin(bool on);

  AppSettings* settings_;
  const SettingsServices* services_;
  SettingSwitches switches_;
  TextLabel* caption_;
  SegmentedPicker* appearance_;
  PopupPicker* menuBar_;
  PopupPicker* interval_;
  ToggleSwitch* radar_;
  ToggleSwitch* login_;
  TextLabel* loginError_;
};

}  // namespace meterly
