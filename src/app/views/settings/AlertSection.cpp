/*
 * Builds the alert settings section and runs its test notification. The constructor lays out the
 * master switch, then a details column holding the threshold pickers, three option switches, a
 * status row and the test-outcome lines. `setInput` fills these from the stored settings and the
 * theme, and `showTestState` draws the test button and outcome lines from `isTesting_` and
 * `result_`. A test's answer comes back through a callback that compares `epoch_` with the value
 * taken when the test began, so `enter()` or a newer test makes an earlier answer be dropped.
 */
#include "app/views/settings/AlertSection.h"

#include <QPointer>
#include <QTimer>

#include "app/AppSettings.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/settings/SettingsControls.h"

namespace meterly {
namespace {

// One item per option in the array's order, so a picker index maps straight back to
// `options[index]`; an option of 20 would read "剩余 ≤ 20%".
template <std::size_t N>
QStringList thresholdItems(const std::array<int, N>& options) {
  QStringList items;
  for (int value : options) items << QStringLiteral("剩余 ≤ %1%").arg(value);
  return items;
}

}  // namespace

AlertSection::AlertSection(AppSettings* settings, AlertNotifier* notifier, QWidget* parent)
    : QWidget(parent), settings_(settings), notifier_(notifier), switches_(settings) {
  auto* stack = vstack(this, 8);
  // Turning alerts on may start the notification server; the status row follows the answer.
  master_ = switches_.add(stack, this,
                          switchRow<Setting::usageAlertsEnabled>(
                              QStringLiteral("开启用量警告与系统通知"), "alertsSwitch", [this](bool on) {
                                // Only switching on asks, and the empty callback drops the answer.
                                // The switch row has already stored the setting before this runs,
                                // so a null notifier skips the request but the setting still
                                // changes.
                                if (on && notifier_ != nullptr) notifier_->ensureAuthorized([](bool) {});
                              }));

  QVBoxLayout* rows = nullptr;
  // Everything below the master switch goes in this column, which `setInput` hides while alerts
  // are stored as off.
  details_ = column(8, &rows);
  details_->setObjectName("alertDetails");
  stack->addWidget(details_);

  // The call order here sets the row order: pickers, option switches, status row, test outcome.
  addThresholdPickers(rows);
  const SwitchRow notifications[] = {
      switchRow<Setting::notifyOnExhausted>(QStringLiteral("额度用完时发送通知"), "exhaustedSwitch"),
      switchRow<Setting::notifyOnResetRecovery>(QStringLiteral("额度重置恢复时通知"), "recoverySwitch"),
      switchRow<Setting::alertSoundEnabled>(QStringLiteral("通知提示音"), "soundSwitch"),
  };
  for (const SwitchRow& row : notifications) switches_.add(rows, this, row);
  addStatusRow(rows);
  addTestOutcome(rows);

  // Both links are created by `addStatusRow` and `addTestOutcome`, so this loop must stay after
  // those calls. Each opens the system notification settings, and does nothing when there is no
  // notifier.
  for (HoverButton* button : {enableLink_, openSettings_}) {
    connect(button, &QAbstractButton::clicked, this, [this] {
      if (notifier_ != nullptr) notifier_->openSystemNotificationSettings();
    });
  }
  connect(test_, &QAbstractButton::clicked, this, &AlertSection::startTest);
}

void AlertSection::addThresholdPickers(QVBoxLayout* rows) {
  warning_ = new PopupPicker(QStringLiteral("预警阈值"), thresholdItems(UsageAlertConfig::warningOptions));
  warning_->setObjectName("warningThreshold");
  rows->addWidget(warning_);
  critical_ = new PopupPicker(QStringLiteral("紧急阈值"), thresholdItems(UsageAlertConfig::criticalOptions));
  critical_->setObjectName("criticalThreshold");
  rows->addWidget(critical_);
  connect(warning_, &PopupPicker::chosen, this, [this](int index) {
    // The index is used unchecked; it is valid because the items were built from this same array.
    settings_->updateWarningThreshold(UsageAlertConfig::warningOptions[static_cast<std::size_t>(index)]);
  });
  connect(critical_, &PopupPicker::chosen, this, [this](int index) {
    settings_->updateCriticalThreshold(UsageAlertConfig::criticalOptions[static_cast<std::size_t>(index)]);
  });
}

// The denied status (text plus link) and the hint share one spot: `setInput` shows exactly one of
// them. The flexible space pushes the test button to the far end.
void AlertSection::addStatusRow(QVBoxLayout* rows) {
  QHBoxLayout* status = nullptr;
  rows->addWidget(row(6, &status));
  QHBoxLayout* denied = nullptr;
  deniedStatus_ = row(6, &denied);
  deniedStatus_->setObjectName("notificationsOff");
  deniedStatusText_ = (new TextLabel(QStringLiteral("系统通知已关闭"), panelFont(10.5, Weight::medium), {}))->oneLine();
  denied->addWidget(deniedStatusText_);
  enableLinkText_ = (new TextLabel(QStringLiteral("去开启 ↗"), panelFont(10.5, Weight::semibold), {}))->oneLine();
  enableLink_ = linkButton(enableLinkText_);
  enableLink_->setObjectName("enableNotifications");
  denied->addWidget(enableLink_);
  status->addWidget(deniedStatus_);
  hint_ = (new TextLabel(QStringLiteral("同周期每档仅提醒一次"), panelFont(10.5), {}))->oneLine();
  hint_->setObjectName("hint");
  status->addWidget(hint_);
  addFlexibleSpace(status);

  test_ = new SpinnerButton(QStringLiteral("测试通知"));
  test_->setObjectName("testButton");
  status->addWidget(test_);
}

// Neither outcome line has a fixed visibility here; `showTestState` shows the denied line only for
// a denied result and the failed line only for a failed one.
void AlertSection::addTestOutcome(QVBoxLayout* rows) {
  QHBoxLayout* deniedRow = nullptr;
  deniedLine_ = row(5, &deniedRow);
  deniedLine_->setObjectName("testDenied");
  deniedText_ = (new TextLabel(QStringLiteral("系统已禁止 Meterly 发送通知，请在系统设置中开启。"), panelFont(10.5), {}))
                    ->wrapping();
  // Stretch 1 gives the wrapping text the spare width, and the link follows after a 4 px gap.
  deniedRow->addWidget(deniedText_, 1);
  addFlexibleSpace(deniedRow, 4);
  openSettingsText_ = (new TextLabel(QStringLiteral("打开设置"), panelFont(10.5, Weight::semibold), {}))->oneLine();
  openSettings_ = linkButton(openSettingsText_);
  openSettings_->setObjectName("openSettings");
  deniedRow->addWidget(openSettings_);
  rows->addWidget(deniedLine_);
  failedLine_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  failedLine_->setObjectName("testFailed");
  rows->addWidget(failedLine_);
}

// Bumping `epoch_` makes a pending test callback ignore its answer. The mark timers are direct
// children named "sentReset", so stopping and deleting them keeps an old timer from clearing a
// later mark.
void AlertSection::enter() {
  ++epoch_;
  for (QTimer* reset : findChildren<QTimer*>(QStringLiteral("sentReset"), Qt::FindDirectChildrenOnly)) {
    reset->stop();
    reset->deleteLater();
  }
  isTesting_ = false;
  result_ = AlertTestResult::idle();
  showTestState();
}

// Only one test runs at a time, and without a notifier the click does nothing.
void AlertSection::startTest() {
  if (isTesting_ || notifier_ == nullptr) return;
  isTesting_ = true;
  result_ = AlertTestResult::idle();
  // Pre-incrementing gives this test a value that no earlier test or page entry holds.
  const int epoch = ++epoch_;
  showTestState();
  // The thresholds and sound flag are read at click time, so the test uses what is stored now.
  const UsageAlertConfig config = settings_->alertConfig();
  notifier_->sendTestNotification(
      config.warningThresholdPercent, config.criticalThresholdPercent, config.soundEnabled,
      [self = QPointer<AlertSection>(this), epoch](AlertTestResult result) {
        // The QPointer is null once the section is destroyed. A changed epoch means `enter()` ran,
        // or a later test started, after this one began.
        if (self == nullptr || self->epoch_ != epoch) return;
        self->isTesting_ = false;
        self->result_ = result;
        self->showTestState();
        // Only a sent result gets a timed mark; a denied or failed outcome stays until the next
        // test or page entry.
        if (result.kind != AlertTestResult::Kind::sent) return;
        // The mark goes after a while, if nothing newer took its place; a later test's mark may
        // be cleared early by this timer.
        auto* reset = new QTimer(self);
        reset->setObjectName("sentReset");
        reset->setSingleShot(true);
        connect(reset, &QTimer::timeout, self, [self, reset] {
          reset->deleteLater();
          // If the result has changed since, for example to a failure, it is left alone.
          if (self->result_.kind != AlertTestResult::Kind::sent) return;
          self->result_ = AlertTestResult::idle();
          self->showTestState();
        });
        reset->start(sentMarkMs);
      });
}

// The button shows "已发送 ✓" in the safe colour only for a sent result, and spins while `isTesting_`
// is set. The failed line's text is cleared for every other kind.
void AlertSection::showTestState() {
  const bool sent = result_.kind == AlertTestResult::Kind::sent;
  test_->setState(sent ? QStringLiteral("已发送 ✓") : QStringLiteral("测试通知"),
                  sent ? theme_.safe() : theme_.textPrimary(), isTesting_, theme_);
  const bool canOpen = notifier_ != nullptr && notifier_->canOpenSystemNotificationSettings();
  deniedLine_->setVisible(result_.kind == AlertTestResult::Kind::denied);
  openSettings_->setVisible(canOpen);
  failedLine_->setVisible(result_.kind == AlertTestResult::Kind::failed);
  failedLine_->setText(result_.kind == AlertTestResult::Kind::failed ? qs(result_.message) : QString());
}

void AlertSection::setInput(const Theme& theme) {
  theme_ = theme;
  switches_.setInput(theme);
  // Visibility is read from the stored setting here, so the column only changes when `setInput`
  // runs again.
  details_->setVisible(settings_->get<Setting::usageAlertsEnabled>());

  warning_->setTheme(theme);
  warning_->setCurrentIndex(indexIn(UsageAlertConfig::warningOptions,
                                    settings_->get<Setting::warningThresholdPercent>()));
  critical_->setTheme(theme);
  critical_->setCurrentIndex(indexIn(UsageAlertConfig::criticalOptions,
                                     settings_->get<Setting::criticalThresholdPercent>()));

  // This counts as denied only when a notifier exists and reports denied; the hint is hidden in
  // that case so the two never show together.
  const bool denied = notifier_ != nullptr && notifier_->permissionStatus() == AlertPermissionStatus::denied;
  deniedStatus_->setVisible(denied);
  enableLink_->setVisible(notifier_ != nullptr && notifier_->canOpenSystemNotificationSettings());
  hint_->setVisible(!denied);
  deniedStatusText_->setColor(theme.warning());
  enableLinkText_->setColor(theme.info());
  hint_->setColor(theme.textMuted());
  deniedText_->setColor(theme.warning());
  openSettingsText_->setColor(theme.info());
  failedLine_->setColor(theme.warning());
  // Redraws the test button and outcome lines with the new theme's colours.
  showTestState();
}

}  // namespace meterly
