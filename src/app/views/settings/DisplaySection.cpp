/*
 * Builds the display settings section and ties each control to one setting or service. The
 * constructor creates the appearance segments, the tray-label and interval pickers, the radar
 * switch through `switches_`, and a start-at-login switch with an error line; a choice in a picker
 * is written straight to `settings_`. `setInput` pulls the stored values and the theme back into
 * the controls. `enter` reads start at login from `services_`, and `switchLogin` carries out a
 * toggle and undoes it when it fails.
 */
#include "app/views/settings/DisplaySection.h"

#include <QSignalBlocker>

#include "app/AppSettings.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/settings/SettingsControls.h"
#include "app/views/settings/SettingSwitches.h"
#include "app/views/settings/SettingsServices.h"
#include "core/model/ProviderKind.h"

namespace meterly {
namespace {

QString appearanceLabel(AppearanceMode mode) {
  switch (mode) {
    case AppearanceMode::system: return QStringLiteral("跟随系统");
    case AppearanceMode::dark: return QStringLiteral("深色");
    case AppearanceMode::light: return QStringLiteral("浅色");
  }
  // Reached only for a value outside the listed cases, giving an empty label.
  return {};
}

// The vendors' tray-label letters in the table's order: "G/C/A".
QString vendorLetters() {
  QStringList letters;
  for (Vendor vendor : allCases<Vendor>()) letters << qs(letter(vendor));
  return letters.join(QLatin1Char('/'));
}

QString menuBarLabel(MenuBarStyle style) {
  switch (style) {
    case MenuBarStyle::selectedVendor: return QStringLiteral("仅当前切换的 AI");
    case MenuBarStyle::perVendor: return QStringLiteral("各家剩余额度（%1）").arg(vendorLetters());
    case MenuBarStyle::maxOnly: return QStringLiteral("整体最低剩余");
    case MenuBarStyle::iconOnly: return QStringLiteral("仅图标");
  }
  return {};
}

// The list follows `allCases<E>()`, so picker index i stands for `allCases<E>()[i]`, which the
// `chosen` handlers rely on.
template <typename E>
QStringList labels(QString (*label)(E)) {
  QStringList list;
  for (E value : allCases<E>()) list << label(value);
  return list;
}

}  // namespace

DisplaySection::DisplaySection(AppSettings* settings, const SettingsServices* services, QWidget* parent)
    : QWidget(parent), settings_(settings), services_(services), switches_(settings) {
  auto* stack = vstack(this, 9);

  QVBoxLayout* block = nullptr;
  stack->addWidget(column(4, &block));
  caption_ = (new TextLabel(QStringLiteral("外观风格"), panelFont(11.5, Weight::medium), {}))->oneLine();
  block->addWidget(caption_);
  appearance_ = new SegmentedPicker(labels(&appearanceLabel));
  appearance_->setObjectName("appearance");
  block->addWidget(appearance_);

  menuBar_ = new PopupPicker(QStringLiteral("菜单栏"), labels(&menuBarLabel));
  menuBar_->setObjectName("menuBarStyle");
  stack->addWidget(menuBar_);

  QStringList intervals;
  // Item i is `refreshChoices[i]`; for example index 2 gives "15 分钟" and stores 15.
  for (int minutes : refreshChoices) intervals << QString::number(minutes) + QStringLiteral(" 分钟");
  interval_ = new PopupPicker(QStringLiteral("刷新间隔"), intervals);
  interval_->setObjectName("refreshInterval");
  stack->addWidget(interval_);

  // What is fetched changes: the radar switch asks for a refresh.
  radar_ = switches_.add(stack, this,
                         switchRow<Setting::showRadar>(QStringLiteral("显示第三方官方重置雷达"), "radarSwitch",
                                                       [this](bool) { emit refreshRequested(); }));

  // This switch is not added through `switches_`, because its state comes from the services rather
  // than a stored setting.
  login_ = new ToggleSwitch(QStringLiteral("开机自动启动"));
  login_->setObjectName("loginSwitch");
  stack->addWidget(login_);

  loginError_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  loginError_->setObjectName("loginError");
  // Stays hidden until a toggle fails.
  loginError_->hide();
  stack->addWidget(loginError_);

  connect(appearance_, &SegmentedPicker::chosen, this, [this](int index) {
    settings_->set<Setting::appearance>(allCases<AppearanceMode>()[static_cast<std::size_t>(index)]);
  });
  connect(menuBar_, &PopupPicker::chosen, this, [this](int index) {
    settings_->set<Setting::menuBarStyle>(allCases<MenuBarStyle>()[static_cast<std::size_t>(index)]);
  });
  // The store reschedules its timer when the interval changes.
  connect(interval_, &PopupPicker::chosen, this,
          [this](int index) { settings_->set<Setting::refreshMinutes>(refreshChoices[index]); });
  // A click or an assistive tool's toggle; the states the code shows are set with its signals
  // blocked.
  connect(login_, &QAbstractButton::toggled, this, &DisplaySection::switchLogin);
}

void DisplaySection::enter() {
  // The blocker keeps this programmatic check from reaching `switchLogin` and changing the system
  // setting again.
  const QSignalBlocker shown(login_);
  login_->setChecked(services_->launchAtLogin());
  // An error from an earlier visit is cleared on entry.
  loginError_->setText({});
  loginError_->hide();
}

void DisplaySection::switchLogin(bool on) {
  // An empty optional means it was done; otherwise the string is the reason, shown as it is.
  const std::optional<std::string> failure = services_->setLaunchAtLogin(on);
  loginError_->setText(failure ? qs(*failure) : QString());
  loginError_->setVisible(failure.has_value());
  // What could not be done is not shown as done.
  if (failure) {
    const QSignalBlocker shown(login_);
    // Blocked so that undoing the toggle does not call `switchLogin(!on)`.
    login_->setChecked(!on);
  }
}

void DisplaySection::setInput(const Theme& theme) {
  caption_->setColor(theme.textSecondary());
  appearance_->setTheme(theme);
  appearance_->setCurrentIndex(
      indexIn(allCases<AppearanceMode>(), settings_->get<Setting::appearance>()));
  menuBar_->setTheme(theme);
  menuBar_->setCurrentIndex(
      indexIn(allCases<MenuBarStyle>(), settings_->get<Setting::menuBarStyle>()));
  interval_->setTheme(theme);
  interval_->setCurrentIndex(indexIn(refreshChoices, settings_->get<Setting::refreshMinutes>()));
  // Shows the stored switch states only; the login switch's state is left to `enter`.
  switches_.setInput(theme);
  login_->setTheme(theme);
  loginError_->setColor(theme.danger());
}

}  // namespace meterly
