#pragma once

#include <QWidget>

#include "app/AlertNotifier.h"
#include "app/Theme.h"
#include "app/views/settings/SettingSwitches.h"
#include "app/views/settings/SettingsControls.h"

class QVBoxLayout;

namespace meterly {

class AppSettings;
class HoverButton;
class PopupPicker;
class SpinnerButton;
class TextLabel;
class ToggleSwitch;

// "用量警告": the master switch, the two thresholds (moved apart by the settings' update
// operations), three notification options, whether notifications can be shown, and a test
// notification with its outcome in place. Turning alerts on asks the notifier whether
// notifications can be shown; nothing here starts a refresh.
class AlertSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int sentMarkMs = 2500;

  AlertSection(AppSettings* settings, AlertNotifier* notifier, QWidget* parent = nullptr);
  void setInput(const Theme& theme);
  // The page was entered: the test starts over at idle (an answer of an earlier test is dropped).
  void enter();

  bool isTesting() const { return isTesting_; }
  const AlertTestResult& testResult() const { return result_; }

  ToggleSwitch* masterSwitch() const { return master_; }
  PopupPicker* warningPicker() const { return warning_; }
  PopupPicker* criticalPicker() const { return critical_; }
  SpinnerButton* testButton() const { return test_; }
  // The switches that show a setting.
  const SettingSwitches& switches() const { return switches_; }

  // The test action.
  void startTest();

 private:
  void addThresholdPickers(QVBoxLayout* rows);
  // Row 7: whether notifications can be shown, and the test button.
  void addStatusRow(QVBoxLayout* rows);
  // Row 8: the outcome of a test that did not go through.
  void addTestOutcome(QVBoxLayout* rows);
  void showTestState();

  AppSettings* settings_;
  AlertNotifier* notifier_;
  Theme theme_;
  bool isTesting_ = false;
  AlertTestResult result_;
  int epoch_ = 0;  // counts the page's entries and the tests, so late answers find out
  SettingSwitches switches_;

  ToggleSwitch* master_;
  QWidget* details_;
  PopupPicker* warning_;
  PopupPicker* critical_;
  QWidget* deniedStatus_;
  TextLabel* deniedStatusText_;
  TextLabel* enableLinkText_;
  HoverButton* enableLink_;
  TextLabel* hint_;
  SpinnerButton* test_;
  QWidget* deniedLine_;
  TextLabel* deniedText_;
  TextLabel* openSettingsText_;
  HoverButton* openSettings_;
  TextLabel* failedLine_;
};

}  // namespace meterly
