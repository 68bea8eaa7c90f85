#pragma once

#include <QString>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/AppSettings.h"
#include "app/Theme.h"

class QBoxLayout;
class QObject;

namespace meterly {

class ToggleSwitch;

// A switch of the settings page that shows and writes one boolean setting, declared once: its
// label (also its accessible name), the setting, its object name, and what else a change of the
// switch does once the setting is stored (ask for a refresh, ask for notifications).
struct SwitchRow {
  QString label;
  Setting setting;
  const char* objectName;
  bool (*isOn)(const AppSettings&);
  void (*store)(AppSettings&, bool);
  std::function<void(bool on)> afterClick;  // may be empty
};

template <Setting S>
SwitchRow switchRow(const QString& label, const char* objectName,
                    std::function<void(bool on)> afterClick = {}) {
  static_assert(std::is_same_v<SettingType<S>, bool>, "a switch shows a boolean setting");
  return SwitchRow{label, S, objectName,
                   [](const AppSettings& settings) { return settings.get<S>(); },
                   [](AppSettings& settings, bool on) { settings.set<S>(on); },
                   std::move(afterClick)};
}

// The switch rows of one section: `add` builds a row's switch, names it, adds it to a layout and
// stores the setting whenever the switch changes, whatever changed it; `setInput` gives every
// switch the theme and the stored state.
class SettingSwitches {
 public:
  struct Entry {
    SwitchRow row;
    ToggleSwitch* widget;
  };

  explicit SettingSwitches(AppSettings* settings) : settings_(settings) {}

  // The change is handled in `context` (the section), so it ends with it.
  ToggleSwitch* add(QBoxLayout* layout, QObject* context, SwitchRow row);
  void setInput(const Theme& theme) const;
  // In the order they were added.
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  AppSettings* settings_;
  std::vector<Entry> entries_;
};

}  // namespace meterly
