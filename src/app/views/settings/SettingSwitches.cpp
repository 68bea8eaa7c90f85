#include "app/views/settings/SettingSwitches.h"

#include <QBoxLayout>

#include "app/views/settings/SettingsControls.h"

namespace meterly {

ToggleSwitch* SettingSwitches::add(QBoxLayout* layout, QObject* context, SwitchRow row) {
  auto* toggle = new ToggleSwitch(row.label);
  toggle->setObjectName(QString::fromLatin1(row.objectName));
  layout->addWidget(toggle);
  // Whatever turned it (a click, a key, an assistive tool's toggle action), a state the setting
  // does not hold yet is stored; `setInput` only shows the stored state, so it stores nothing.
  QObject::connect(
      toggle, &QAbstractButton::toggled, context,
      [settings = settings_, isOn = row.isOn, store = row.store, after = row.afterClick](bool on) {
        if (isOn(*settings) == on) return;
        store(*settings, on);
        if (after) after(on);
      });
  entries_.push_back(Entry{std::move(row), toggle});
  return toggle;
}

void SettingSwitches::setInput(const Theme& theme) const {
  for (const Entry& entry : entries_) {
    entry.widget->setTheme(theme);
    entry.widget->setChecked(entry.row.isOn(*settings_));
  }
}

}  // namespace meterly
