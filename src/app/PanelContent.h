#pragma once

class QWidget;

namespace meterly {

class AppSettings;
class UsageStore;

// The panel's content for the store and the settings.
QWidget* createPanelContent(UsageStore* store, AppSettings* settings, QWidget* parent = nullptr);

}  // namespace meterly
