#pragma once

#include <QWidget>

#include "app/Theme.h"
#include "app/views/settings/SettingsControls.h"

namespace meterly {

class HoverButton;
class SpinnerButton;
class SymbolIcon;
class TextLabel;
class UsageStore;

// "软件版本与更新": the running version and build, a manual update check, and the outcome the
// store holds: up to date, an update with its notes and a download button, or the failure.
class UpdateSection : public QWidget {
  Q_OBJECT

 public:
  explicit UpdateSection(UsageStore* store, QWidget* parent = nullptr);
  void setInput(const Theme& theme);
  SpinnerButton* checkButton() const { return check_; }
  HoverButton* downloadButton() const { return download_; }

 private:
  UsageStore* store_;
  TextLabel* version_;
  SpinnerButton* check_;
  QWidget* upToDate_;
  SymbolIcon* upToDateIcon_;
  TextLabel* upToDateText_;
  class Surface* box_;
  TextLabel* boxTitle_;
  HoverButton* download_;
  TextLabel* downloadText_;
  TextLabel* notes_;
  TextLabel* failed_;
};

}  // namespace meterly
