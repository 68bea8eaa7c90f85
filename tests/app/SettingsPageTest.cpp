// The settings page: what each section shows, what each control writes and whether it starts a
// refresh, the key and the keyring, start at login, the test notification, the links, typed text
// through refreshes, and pictures of the page in both appearances.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <optional>
#include <set>
#include <type_traits>

#include "KeyringJobs.h"
#include "LogCapture.h"
#include "PanelTestSupport.h"
#include "StoreFixture.h"
#include "app/MenuContentView.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/kit/Spinner.h"
#include "app/views/settings/AlertSection.h"
#include "app/views/settings/DisplaySection.h"
#include "app/views/settings/FeedbackSection.h"
#include "app/views/settings/RadarSection.h"
#include "app/views/settings/SettingSwitches.h"
#include "app/views/settings/SettingsCard.h"
#include "app/views/settings/SettingsControls.h"
#include "app/views/settings/SettingsPage.h"
#include "app/views/settings/SettingsRules.h"
#include "app/views/settings/SourcesSections.h"
#include "app/views/settings/UpdateSection.h"
#include "core/model/SourceTraits.h"
#include "core/update/UpdateChecker.h"
#include "platform/Files.h"
#include "support/EndpointsOverride.h"
#include "support/ReadOnlyFolder.h"

namespace meterly::test {
namespace {

void type(QWidget* target, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &press);
  }
}

void pressReturn(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
}

// Turns a check control as a screen reader or a switch-access tool does: through its accessible
// toggle action, which toggles the button without a click.
void toggleAsAssistiveTool(QAbstractButton* button) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(accessible, nullptr);
  QAccessibleActionInterface* actions = accessible->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()))
      << actions->actionNames().join(QLatin1Char(',')).toStdString();
  actions->doAction(QAccessibleActionInterface::toggleAction());
}

void choose(PopupPicker* picker, const QString& item) {
  const int index = static_cast<int>(picker->items().indexOf(item));
  ASSERT_GE(index, 0) << item.toStdString();
  picker->menu()->actions()[index]->trigger();
}

// Fires the named one-shot timers below `root` as if their time had come.
int fireTimers(QObject* root, const char* name) {
  int fired = 0;
  for (QTimer* timer : root->findChildren<QTimer*>(QString::fromLatin1(name))) {
    if (!timer->isActive()) continue;
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
    ++fired;
  }
  deliverPosted();
  return fired;
}

// The default of a boolean row of the settings table.
bool defaultSwitchState(Setting setting) {
  std::optional<bool> initial;
  forEachSetting([&](auto row) {
    if constexpr (std::is_same_v<typename decltype(row)::Type, bool>) {
      if (row.setting == setting) initial = row.fallback();
    }
  });
  EXPECT_TRUE(initial.has_value()) << "a boolean row for setting " << static_cast<int>(setting);
  return initial.value_or(false);
}

class SettingsPageTest : public StoreFixture {
 protected:
  void SetUp() override {
    makeStore();
    services.storeSecret = [this](ProviderKind kind, const std::optional<std::string>& key,
                                  std::string* failure) {
      EXPECT_EQ(kind, ProviderKind::anthropicAPI);
      keyring.push_back(key);
      if (keyringRefuses) *failure = "the keyring said no";
      return !keyringRefuses;
    };
    services.runKeyringJob = keyringJobs.queue();
    services.launchAtLogin = [this] { return loginOn; };
    services.setLaunchAtLogin = [this](bool on) -> std::optional<std::string> {
      loginCalls.push_back(on);
      if (loginFailure) return loginFailure;
      loginOn = on;
      return std::nullopt;
    };
    services.feedbackEmail = "feedback@meterly.io";
    services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
  }
  void TearDown() override { page.reset(); }

  void build(bool dark = true) {
    page = std::make_unique<SettingsPage>(store.get(), settings.get(), services);
    theme.isDark = dark;
    // The root hands the page its input on every change; here the test does.
    QObject::connect(settings.get(), &AppSettings::changed, page.get(), [this] { render(); });
    QObject::connect(store.get(), &UsageStore::changed, page.get(), [this] { render(); });
    page->enter();
    render();
    layOut(page.get());
  }
  void render() {
    PageInput input;
    input.theme = theme;
    input.theme.alertConfig = settings->alertConfig();
    page->setInput(input);
  }
  void runKeyring() { keyringJobs.runAll(); }
  // Whether the action started a refresh; the refresh is then run to its end.
  bool startsRefresh(const std::function<void()>& action) {
    runAll();
    const std::size_t before = fetchedKinds.size();
    action();
    deliverPosted();
    const bool started = store->isRefreshing();
    runAll();
    return started || fetchedKinds.size() > before;
  }

  SettingsServices services;
  std::vector<std::optional<std::string>> keyring;
  bool keyringRefuses = false;
  KeyringJobs keyringJobs;
  bool loginOn = false;
  std::optional<std::string> loginFailure;
  std::vector<bool> loginCalls;
  Theme theme;
  LinkSpy spy;
  std::unique_ptr<SettingsPage> page;
};

TEST_F(SettingsPageTest, SectionsInOrderWithTheFootnoteAndTheQuitButton) {
  EndpointsOverride endpoints{{"forecastPrimary", "https://forecast.example.org"},
                              {"forecastFallback", "https://backup.example.net"}};
  build();
  std::vector<QString> titles;
  for (SettingsCard* card : findShown<SettingsCard>(page.get())) titles.push_back(card->title()->text());
  EXPECT_EQ(titles, (std::vector<QString>{"界面与显示", "用量警告", "启用的数据源", "Anthropic Admin API Key",
                                           "第三方重置雷达", "软件版本与更新", "给开发者提意见"}));
  EXPECT_EQ(page->footnote()->text(),
            QStringLiteral("GPT 官方重置预测默认查询 forecast.example.org（备用 backup.example.net）及 "
                           "status.openai.com，仅供参考。"));
  EXPECT_EQ(page->footnote()->color(), theme.textMuted());
  EXPECT_TRUE(page->footnote()->wordWrap());
  EXPECT_TRUE(showsText(page->quitButton(), QStringLiteral("退出 Meterly")));
  EXPECT_EQ(find<TextLabel>(page->quitButton(), "")->color(), theme.danger());
  // Every card is as wide as the page.
  for (SettingsCard* card : findShown<SettingsCard>(page.get())) EXPECT_EQ(card->width(), page->width());
  EXPECT_EQ(findShown<SettingsCard>(page.get()).front()->look().fill, QColor(30, 34, 42));

  // A custom radar address does not change the footnote.
  settings->set<Setting::customRadarURL>("https://mine.example/radar.json");
  EXPECT_TRUE(page->footnote()->text().startsWith(QStringLiteral("GPT 官方重置预测默认查询 forecast.example.org")));

  auto quits = countSignals(page.get(), &SettingsPage::quitRequested);
  page->quitButton()->click();
  EXPECT_EQ(*quits, 1);
}

TEST_F(SettingsPageTest, DisplaySectionWritesTheSettings) {
  build();
  DisplaySection* display = page->display();
  EXPECT_TRUE(showsText(display, QStringLiteral("外观风格")));
  // The per-vendor choice lists the vendor table's letters in its order ("G/C/A").
  QStringList letters;
  for (Vendor vendor : allCases<Vendor>()) letters << qs(letter(vendor));
  EXPECT_EQ(display->menuBarStyle()->items(),
            (QStringList{"仅当前切换的 AI", "各家剩余额度（" + letters.join('/') + "）", "整体最低剩余",
                         "仅图标"}));
  EXPECT_EQ(display->refreshInterval()->items(), (QStringList{"1 分钟", "5 分钟", "15 分钟", "30 分钟"}));
  EXPECT_EQ(display->appearance()->currentIndex(), 0);
  EXPECT_EQ(display->menuBarStyle()->currentText(), QStringLiteral("仅当前切换的 AI"));
  EXPECT_EQ(display->refreshInterval()->currentText(), QStringLiteral("5 分钟"));
  EXPECT_TRUE(display->radarSwitch()->isChecked());

  display->appearance()->segment(2)->click();
  EXPECT_EQ(settings->get<Setting::appearance>(), AppearanceMode::light);
  choose(display->menuBarStyle(), QStringLiteral("整体最低剩余"));
  EXPECT_EQ(settings->get<Setting::menuBarStyle>(), MenuBarStyle::maxOnly);
  choose(display->refreshInterval(), QStringLiteral("15 分钟"));
  EXPECT_EQ(settings->get<Setting::refreshMinutes>(), 15);
  EXPECT_EQ(store->refreshIntervalMs(), 15 * 60 * 1000) << "the timer follows at once";

  // A stored interval that is not offered is shown as no choice and stays in effect.
  settings->set<Setting::refreshMinutes>(7);
  EXPECT_EQ(display->refreshInterval()->currentIndex(), -1);
  EXPECT_EQ(display->refreshInterval()->currentText(), QString());
}

TEST_F(SettingsPageTest, OnlyChangesOfWhatIsFetchedStartARefresh) {
  build();
  DisplaySection* display = page->display();
  AdminKeyRows* key = page->adminKey();
  struct Case {
    const char* change;
    std::function<void()> action;
    bool refreshes;
  };
  const std::vector<Case> cases{
      {"radar off", [&] { display->radarSwitch()->click(); }, true},
      {"radar on", [&] { display->radarSwitch()->click(); }, true},
      {"a source off", [&] { page->sources()->checkBox(ProviderKind::antigravity)->click(); }, true},
      {"a source on", [&] { page->sources()->checkBox(ProviderKind::antigravity)->click(); }, true},
      {"key saved", [&] { key->keyField()->edit()->setText("sk-ant-admin01-x"); key->saveButton()->click(); }, true},
      {"key cleared", [&] { key->clearButton()->click(); }, true},
      {"budget submitted", [&] { key->budgetField()->edit()->setText("25"); pressReturn(key->budgetField()->edit()); }, true},
      {"radar address submitted", [&] { pressReturn(page->radar()->field()->edit()); }, true},
      {"radar address typed", [&] { type(page->radar()->field()->edit(), "h"); }, false},
      {"appearance", [&] { display->appearance()->segment(1)->click(); }, false},
      {"tray label", [&] { choose(display->menuBarStyle(), QStringLiteral("仅图标")); }, false},
      {"interval", [&] { choose(display->refreshInterval(), QStringLiteral("30 分钟")); }, false},
      {"alerts off", [&] { page->alerts()->masterSwitch()->click(); }, false},
      {"alerts on", [&] { page->alerts()->masterSwitch()->click(); }, false},
      {"warning line", [&] { choose(page->alerts()->warningPicker(), QStringLiteral("剩余 ≤ 30%")); }, false},
      {"start at login", [&] { display->loginSwitch()->click(); }, false},
  };
  for (const Case& c : cases) EXPECT_EQ(startsRefresh(c.action), c.refreshes) << c.change;
  EXPECT_EQ(settings->get<Setting::anthropicBudget>(), 25);
  EXPECT_EQ(settings->get<Setting::customRadarURL>(), "h");
}

TEST_F(SettingsPageTest, EveryDeclaredSwitchStoresItsSettingUnderItsKey) {
  build();
  // The switches of the page in order, the key each writes and whether it starts a refresh.
  struct Case {
    const char* objectName;
    std::string_view key;
    bool refreshes;
  };
  const std::vector<Case> cases{
      {"radarSwitch", "showRadar", true},
      {"alertsSwitch", "usageAlertsEnabled", false},
      {"exhaustedSwitch", "notifyOnExhausted", false},
      {"recoverySwitch", "notifyOnResetRecovery", false},
      {"soundSwitch", "alertSoundEnabled", false},
  };
  std::vector<SettingSwitches::Entry> declared;
  for (const SettingSwitches* switches : {&page->display()->switches(), &page->alerts()->switches()}) {
    declared.insert(declared.end(), switches->entries().begin(), switches->entries().end());
  }
  // Compared by name, so that a switch missing from the cases (or from the page) is named.
  std::vector<std::string> declaredNames, caseNames;
  for (const SettingSwitches::Entry& entry : declared) {
    declaredNames.push_back(entry.widget->objectName().toStdString());
  }
  for (const Case& c : cases) caseNames.emplace_back(c.objectName);
  ASSERT_EQ(declaredNames, caseNames);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const SettingSwitches::Entry& entry = declared[i];
    SCOPED_TRACE(c.objectName);
    EXPECT_EQ(storedKey(entry.row.setting), c.key);
    ToggleSwitch* toggle = find<ToggleSwitch>(page.get(), c.objectName);
    ASSERT_EQ(toggle, entry.widget);
    EXPECT_EQ(toggle->accessibleName(), entry.row.label);
    EXPECT_EQ(toggle->label()->text(), entry.row.label);
    // It starts at the row's default; each click, and each toggle an assistive tool makes
    // through the switch's accessible action, stores the other state.
    const bool initial = defaultSwitchState(entry.row.setting);
    EXPECT_EQ(toggle->isChecked(), initial);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"click", [&] { toggle->click(); }},
        {"accessible toggle", [&] { toggleAsAssistiveTool(toggle); }},
    };
    for (const auto& [way, turn] : ways) {
      for (const bool on : {!initial, initial}) {
        SCOPED_TRACE(std::string(way) + (on ? " on" : " off"));
        EXPECT_EQ(startsRefresh(turn), c.refreshes);
        EXPECT_EQ(DefaultsStore(defaults.path()).boolean(std::string(c.key)), on);
        EXPECT_EQ(toggle->isChecked(), on);
      }
    }
  }
  // Every boolean setting of the table has its switch.
  std::set<std::string_view> flags;
  forEachSetting([&](auto row) {
    if constexpr (std::is_same_v<typename decltype(row)::Type, bool>) flags.insert(row.storedKey);
  });
  std::set<std::string_view> wired;
  for (const Case& c : cases) wired.insert(c.key);
  EXPECT_EQ(wired, flags);
}

TEST_F(SettingsPageTest, ThresholdPickersKeepTheCriticalLineBelowTheWarningLine) {
  build();
  AlertSection* alerts = page->alerts();
  struct Case {
    int warning;
    int critical;
    bool pickWarning;
    int picked;
    int warningAfter;
    int criticalAfter;
  };
  for (const Case c : {
           Case{20, 10, false, 25, 30, 25},  // critical 25 raises warning to 30
           Case{20, 10, true, 10, 10, 5},    // warning 10 lowers critical to 5
           Case{20, 10, true, 50, 50, 10},   // nothing to move
           Case{40, 25, true, 25, 25, 20},
           Case{15, 5, false, 20, 25, 20},
       }) {
    settings->set<Setting::warningThresholdPercent>(c.warning);
    settings->set<Setting::criticalThresholdPercent>(c.critical);
    if (c.pickWarning) {
      choose(alerts->warningPicker(), QStringLiteral("剩余 ≤ %1%").arg(c.picked));
    } else {
      choose(alerts->criticalPicker(), QStringLiteral("剩余 ≤ %1%").arg(c.picked));
    }
    EXPECT_EQ(settings->get<Setting::warningThresholdPercent>(), c.warningAfter);
    EXPECT_EQ(settings->get<Setting::criticalThresholdPercent>(), c.criticalAfter);
    EXPECT_EQ(alerts->warningPicker()->currentText(), QStringLiteral("剩余 ≤ %1%").arg(c.warningAfter));
    EXPECT_EQ(alerts->criticalPicker()->currentText(), QStringLiteral("剩余 ≤ %1%").arg(c.criticalAfter));
  }
  // A stored line that is not offered shows no choice.
  settings->set<Setting::warningThresholdPercent>(33);
  EXPECT_EQ(alerts->warningPicker()->currentIndex(), -1);
}

TEST_F(SettingsPageTest, AlertRowsFollowTheMasterSwitchAndThePermission) {
  build();
  AlertSection* alerts = page->alerts();
  EXPECT_TRUE(isShownIn(find(alerts, "alertDetails"), alerts));
  EXPECT_TRUE(showsText(alerts, QStringLiteral("同周期每档仅提醒一次")));
  EXPECT_FALSE(find(alerts, "notificationsOff"));
  for (const char* label : {"额度用完时发送通知", "额度重置恢复时通知", "通知提示音"}) {
    EXPECT_TRUE(showsText(alerts, QString::fromUtf8(label))) << label;
  }

  settings->set<Setting::notifyOnExhausted>(false);
  alerts->masterSwitch()->click();
  EXPECT_FALSE(settings->get<Setting::usageAlertsEnabled>());
  EXPECT_EQ(find(alerts, "alertDetails"), nullptr);
  EXPECT_EQ(shownTexts(alerts), (std::vector<QString>{"开启用量警告与系统通知"}));
  alerts->masterSwitch()->click();
  EXPECT_TRUE(settings->get<Setting::usageAlertsEnabled>());
  EXPECT_FALSE(find<ToggleSwitch>(alerts, "exhaustedSwitch")->isChecked()) << "kept while hidden";

  find<ToggleSwitch>(alerts, "soundSwitch")->click();
  EXPECT_FALSE(settings->get<Setting::alertSoundEnabled>());
  find<ToggleSwitch>(alerts, "recoverySwitch")->click();
  EXPECT_FALSE(settings->get<Setting::notifyOnResetRecovery>());

  notifier.setStatus(AlertPermissionStatus::denied);
  EXPECT_TRUE(showsText(alerts, QStringLiteral("系统通知已关闭")));
  EXPECT_FALSE(showsText(alerts, QStringLiteral("同周期每档仅提醒一次")));
  EXPECT_EQ(find<TextLabel>(find(alerts, "notificationsOff"), "")->color(), theme.warning());
}

TEST_F(SettingsPageTest, TestButtonThroughItsStates) {
  build();
  AlertSection* alerts = page->alerts();
  HoverButton* button = alerts->testButton();
  auto buttonText = [&] { return textOf(button, "text"); };
  settings->updateWarningThreshold(30);
  settings->updateCriticalThreshold(15);

  // Idle → testing: spinner, disabled, one request with the normalized lines.
  EXPECT_EQ(buttonText(), QStringLiteral("测试通知"));
  button->click();
  EXPECT_TRUE(alerts->isTesting());
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(find<Spinner>(button, "") != nullptr);
  alerts->startTest();  // a second tap while testing posts nothing
  ASSERT_EQ(notifier.tests.size(), 1u);
  EXPECT_EQ(notifier.tests[0].warning, 30);
  EXPECT_EQ(notifier.tests[0].critical, 15);
  EXPECT_TRUE(notifier.tests[0].sound);

  // → sent for a while, in the safe colour, with no result line.
  notifier.answerTest(AlertTestResult::sent());
  EXPECT_FALSE(alerts->isTesting());
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(find<Spinner>(button, ""), nullptr);
  EXPECT_EQ(buttonText(), QStringLiteral("已发送 ✓"));
  EXPECT_EQ(find<TextLabel>(button, "text")->color(), theme.safe());
  EXPECT_EQ(find(alerts, "testDenied"), nullptr);
  EXPECT_EQ(find(alerts, "testFailed"), nullptr);
  EXPECT_EQ(fireTimers(alerts, "sentReset"), 1);
  EXPECT_EQ(buttonText(), QStringLiteral("测试通知"));

  // → failed: the text in the warning colour until the next test.
  button->click();
  notifier.answerTest(AlertTestResult::failed("请在提供系统通知服务的桌面会话中测试系统通知"));
  EXPECT_EQ(textOf(alerts, "testFailed"), QStringLiteral("请在提供系统通知服务的桌面会话中测试系统通知"));
  EXPECT_EQ(find<TextLabel>(alerts, "testFailed")->color(), theme.warning());
  EXPECT_EQ(buttonText(), QStringLiteral("测试通知"));

  // → denied: a new test clears the old line at once.
  button->click();
  EXPECT_EQ(find(alerts, "testFailed"), nullptr);
  notifier.answerTest(AlertTestResult::denied());
  EXPECT_TRUE(showsText(alerts, QStringLiteral("系统已禁止 Meterly 发送通知，请在系统设置中开启。")));

  // A test still running when the page is left is no longer shown when it comes back.
  button->click();
  page->enter();
  EXPECT_FALSE(alerts->isTesting());
  EXPECT_TRUE(button->isEnabled());
  notifier.answerTest(AlertTestResult::sent());
  EXPECT_EQ(buttonText(), QStringLiteral("测试通知"));
  EXPECT_EQ(find(alerts, "testDenied"), nullptr);
}

TEST_F(SettingsPageTest, SourceBoxesFollowTheSettings) {
  build();
  SourcesSection* sources = page->sources();
  std::vector<QString> labels;
  for (CheckRow* box : findShown<CheckRow>(sources)) labels.push_back(box->label()->text());
  std::vector<QString> titles;  // one box per source, in the order of the traits table
  for (const SourceTraits& row : allSourceTraits()) {
    titles.push_back(QString::fromUtf8(row.title.data(), static_cast<qsizetype>(row.title.size())));
  }
  EXPECT_EQ(labels, titles);
  sources->checkBox(ProviderKind::claude)->click();
  EXPECT_FALSE(settings->isEnabled(ProviderKind::claude));
  runAll();
  EXPECT_EQ(std::count(fetchedKinds.begin(), fetchedKinds.end(), ProviderKind::claude), 0);
  settings->setEnabled(ProviderKind::claude, true);
  EXPECT_TRUE(sources->checkBox(ProviderKind::claude)->isChecked());
}

TEST_F(SettingsPageTest, KeySaveAndClearReachTheKeyringAndTheKeyInUse) {
  build();
  AdminKeyRows* key = page->adminKey();
  QLineEdit* field = key->keyField()->edit();
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field->placeholderText(), QStringLiteral("sk-ant-admin..."));
  EXPECT_EQ(find(page.get(), "clearKey"), nullptr);
  EXPECT_FALSE(key->saveButton()->isEnabled());

  struct Case {
    const char* typed;
    bool canSave;
    std::optional<std::string> stored;
  };
  for (const Case& c : {Case{"  \t", false, std::nullopt}, Case{"  sk-ant-admin01-first \n", true, "sk-ant-admin01-first"},
                       Case{"sk-ant-admin01-second", true, "sk-ant-admin01-second"},  // replaces the first
                       Case{"\n \n", true, std::nullopt}}) {                         // line breaks: a clear
    field->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(key->saveButton()->isEnabled(), c.canSave) << c.typed;
    if (!c.canSave) continue;
    keyring.clear();
    key->saveButton()->click();
    EXPECT_EQ(field->text(), QString()) << "the typed key goes at once";
    EXPECT_EQ(settings->secret(ProviderKind::anthropicAPI), c.stored) << "in use before the keyring answers";
    runKeyring();
    EXPECT_EQ(keyring, std::vector<std::optional<std::string>>{c.stored});
    EXPECT_EQ(find(page.get(), "clearKey") != nullptr, c.stored.has_value());
    EXPECT_EQ(field->placeholderText(),
              c.stored ? QStringLiteral("已配置（可替换）") : QStringLiteral("sk-ant-admin..."));
  }

  // "清除" removes the stored key and the one in use.
  field->setText("sk-ant-admin01-third");
  key->saveButton()->click();
  runKeyring();
  keyring.clear();
  find<HoverButton>(page.get(), "clearKey")->click();
  runKeyring();
  EXPECT_EQ(keyring, std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_EQ(settings->secret(ProviderKind::anthropicAPI), std::nullopt);
  EXPECT_EQ(find(page.get(), "keyNotice"), nullptr);
}

TEST_F(SettingsPageTest, AKeyTheKeyringRefusesHoldsForThisSessionAndSaysSo) {
  build();
  AdminKeyRows* key = page->adminKey();
  keyringRefuses = true;
  LogCapture log("meterly.keyring");
  key->keyField()->edit()->setText("sk-ant-admin01-abc");
  key->saveButton()->click();
  runKeyring();
  EXPECT_EQ(settings->secret(ProviderKind::anthropicAPI), "sk-ant-admin01-abc");
  // The log says once why the keyring refused.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("(the keyring said no)"))) << log.lines()[0].toStdString();
  EXPECT_EQ(textOf(page.get(), "keyNotice"),
            QStringLiteral("无法存入系统钥匙环：此 Key 仅在本次运行中使用，退出后需重新输入。"));
  EXPECT_EQ(find<TextLabel>(page.get(), "keyNotice")->color(), theme.warning());
  // Nothing of the key is on the page.
  for (const QString& text : shownTexts(page.get())) EXPECT_FALSE(text.contains(QStringLiteral("abc")));

  find<HoverButton>(page.get(), "clearKey")->click();
  runKeyring();
  EXPECT_EQ(settings->secret(ProviderKind::anthropicAPI), std::nullopt);
  EXPECT_TRUE(textOf(page.get(), "keyNotice").startsWith(QStringLiteral("无法从系统钥匙环删除 Key")));

  // Two stores in a row: the answer of the latest speaks.
  keyringRefuses = false;
  key->keyField()->edit()->setText("sk-ant-admin01-def");
  key->saveButton()->click();
  runKeyring();
  EXPECT_EQ(find(page.get(), "keyNotice"), nullptr);
}

TEST_F(SettingsPageTest, BudgetIsStoredWhenCommittedAndShownInTheLocale) {
  services.locale = QLocale(QLocale::German, QLocale::Germany);
  build();
  QLineEdit* budget = page->adminKey()->budgetField()->edit();
  EXPECT_EQ(budget->text(), QStringLiteral("0"));
  EXPECT_EQ(budget->placeholderText(), QStringLiteral("0"));
  EXPECT_EQ(page->adminKey()->budgetField()->width(), 68);
  budget->setText(QStringLiteral("1.234,5"));
  pressReturn(budget);
  EXPECT_EQ(settings->get<Setting::anthropicBudget>(), 1234.5);
  budget->setText(QStringLiteral("abc"));
  pressReturn(budget);
  EXPECT_EQ(settings->get<Setting::anthropicBudget>(), 1234.5) << "not a number: unchanged";
  EXPECT_EQ(budget->text(), QStringLiteral("1.234,5")) << "the field shows what is stored";
  EXPECT_EQ(textOf(page.get(), "budgetMessage"), QStringLiteral("预算须是数字，仍为 1.234,5 美元。"));
  budget->setText(QStringLiteral("0"));
  pressReturn(budget);
  EXPECT_EQ(settings->get<Setting::anthropicBudget>(), 0) << "0 is no budget";
  EXPECT_EQ(find(page.get(), "budgetMessage"), nullptr);
}

// A text the budget field cannot take keeps the stored budget, and the line under the field says
// why, whether Return submitted it or the field was left; a text it takes is stored and says
// nothing.
TEST_F(SettingsPageTest, ABudgetTheFieldCannotTakeKeepsTheStoredOneAndSaysWhy) {
  settings->set<Setting::anthropicBudget>(100);
  build();
  page->show();
  QApplication::setActiveWindow(page.get());
  QLineEdit* budget = page->adminKey()->budgetField()->edit();
  const QString keptNoZero = QStringLiteral("，仍为 100 美元。");
  const QString kept = QStringLiteral("，仍为 100 美元（填 0 即不设预算）。");
  struct Case {
    const char* typed;
    double stored;
    QString message;  // empty: none shown
  };
  const std::vector<Case> cases{
      {"-5", 100, QStringLiteral("预算不能为负数") + kept},
      {"abc", 100, QStringLiteral("预算须是数字") + keptNoZero},
      {"12.5abc", 100, QStringLiteral("预算须是数字") + keptNoZero},
      {"1e400", 100, QStringLiteral("预算不能超过 1,000,000,000,000 美元") + keptNoZero},
      {"99999999999999999999", 100, QStringLiteral("预算不能超过 1,000,000,000,000 美元") + keptNoZero},
      {"0.004", 100, QStringLiteral("预算至少为 0.01 美元") + kept},
      {"", 100, QStringLiteral("未填写预算") + kept},
      {"250.5", 250.5, {}},
  };
  for (const bool submitted : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(submitted ? "Return: \"" : "left: \"") + c.typed + '"');
      settings->set<Setting::anthropicBudget>(100);
      budget->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(budget->hasFocus());
      budget->selectAll();
      QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
      QCoreApplication::sendEvent(budget, &erase);
      type(budget, QString::fromUtf8(c.typed));
      if (submitted) {
        EXPECT_TRUE(startsRefresh([&] { pressReturn(budget); }));
      } else {
        budget->clearFocus();
      }
      EXPECT_EQ(settings->get<Setting::anthropicBudget>(), c.stored);
      EXPECT_EQ(budget->text(), SettingsRules::budgetText(c.stored, services.locale));
      if (c.message.isEmpty()) {
        EXPECT_EQ(find(page.get(), "budgetMessage"), nullptr);
      } else {
        EXPECT_EQ(textOf(page.get(), "budgetMessage"), c.message);
      }
      EXPECT_EQ(DefaultsStore(defaults.path()).number("anthropicBudget"), c.stored);
    }
  }
  // Entering the page again starts without the message.
  budget->setText(QStringLiteral("-1"));
  pressReturn(budget);
  ASSERT_NE(find(page.get(), "budgetMessage"), nullptr);
  page->enter();
  EXPECT_EQ(find(page.get(), "budgetMessage"), nullptr);
}

TEST_F(SettingsPageTest, StartAtLoginIsReadOnEntryAndAFailureGoesBack) {
  loginOn = true;
  build();
  ToggleSwitch* login = page->display()->loginSwitch();
  EXPECT_TRUE(login->isChecked());
  login->click();
  EXPECT_EQ(loginCalls, std::vector<bool>{false});
  EXPECT_FALSE(login->isChecked());
  EXPECT_EQ(find(page.get(), "loginError"), nullptr);

  loginFailure = "无法写入 /home/u/.config/autostart/meterly.desktop（没有写入权限）";
  login->click();
  EXPECT_FALSE(login->isChecked()) << "what could not be done is not shown as done";
  EXPECT_EQ(textOf(page.get(), "loginError"), QString::fromStdString(*loginFailure));
  EXPECT_EQ(find<TextLabel>(page.get(), "loginError")->color(), theme.danger());
  loginFailure.reset();
  login->click();
  EXPECT_TRUE(login->isChecked());
  EXPECT_EQ(find(page.get(), "loginError"), nullptr);

  // Changed outside the app meanwhile: the page reads it again when entered.
  loginOn = false;
  loginFailure = "boom";
  login->click();
  ASSERT_NE(find(page.get(), "loginError"), nullptr);
  page->enter();
  EXPECT_FALSE(login->isChecked());
  EXPECT_EQ(find(page.get(), "loginError"), nullptr);
}

// A screen reader or a switch-access tool turns a check control through its accessible toggle
// action, which is no click: the sources and start at login follow it as they follow a click.
TEST_F(SettingsPageTest, SourcesAndStartAtLoginFollowAnAssistiveToolsToggle) {
  build();
  for (ProviderKind kind : allCases<ProviderKind>()) {
    SCOPED_TRACE(rawString(kind));
    CheckRow* box = page->sources()->checkBox(kind);
    for (const bool on : {false, true}) {
      EXPECT_TRUE(startsRefresh([&] { toggleAsAssistiveTool(box); }));
      EXPECT_EQ(settings->isEnabled(kind), on);
      EXPECT_EQ(box->isChecked(), on);
    }
  }

  // Toggled five times, start at login writes or removes the entry each time, once.
  ToggleSwitch* login = page->display()->loginSwitch();
  for (int i = 0; i < 5; ++i) toggleAsAssistiveTool(login);
  EXPECT_EQ(loginCalls, (std::vector<bool>{true, false, true, false, true}));
  EXPECT_TRUE(loginOn);
  EXPECT_TRUE(login->isChecked());
  // What could not be done goes back, without a second try.
  loginFailure = "boom";
  toggleAsAssistiveTool(login);
  EXPECT_EQ(loginCalls, (std::vector<bool>{true, false, true, false, true, false}));
  EXPECT_TRUE(login->isChecked());
  EXPECT_EQ(textOf(page.get(), "loginError"), QStringLiteral("boom"));
  // Entering the page shows what is, and writes nothing.
  page->enter();
  EXPECT_EQ(loginCalls.size(), 6U);
}

TEST_F(SettingsPageTest, UpdateSectionPerState) {
  build();
  UpdateSection* update = page->update();
  EXPECT_EQ(textOf(update, "version"), QStringLiteral("当前版本：v0.1.0 (1)"));
  EXPECT_EQ(textOf(update->checkButton(), "text"), QStringLiteral("检查更新"));
  EXPECT_EQ(find(update, "upToDate"), nullptr);
  EXPECT_EQ(find(update, "updateBox"), nullptr);

  update->checkButton()->click();
  EXPECT_EQ(textOf(update->checkButton(), "text"), QStringLiteral("检查中"));
  EXPECT_FALSE(update->checkButton()->isEnabled());
  UpdateInfo offer;
  offer.version = ShownText::literal("0.2.0");
  offer.releaseNotes = "更快的刷新";
  offer.downloadURL = "https://meterly.example/download";
  offeredUpdate = offer;
  runAll();
  EXPECT_TRUE(update->checkButton()->isEnabled());
  EXPECT_EQ(textOf(update, "title"), QStringLiteral("发现新版本 v0.2.0"));
  EXPECT_EQ(textOf(update, "notes"), QStringLiteral("更快的刷新"));
  update->downloadButton()->click();
  EXPECT_EQ(spy.opener.opened, std::vector<std::string>{"https://meterly.example/download"});
  ASSERT_EQ(spy.reporter.updates.size(), 1u);
  EXPECT_EQ(spy.reporter.updates[0].second, "0.2.0");

  offeredUpdate.reset();
  update->checkButton()->click();
  runAll();
  EXPECT_EQ(find(update, "updateBox"), nullptr);
  EXPECT_EQ(textOf(find(update, "upToDate"), "text"), QStringLiteral("已是最新版本（v0.1.0）"));

  updateFailure = "连接超时";
  update->checkButton()->click();
  runAll();
  EXPECT_EQ(textOf(update, "failed"), QStringLiteral("检查失败：连接超时"));
  EXPECT_EQ(find<TextLabel>(update, "failed")->color(), theme.warning());
}

TEST_F(SettingsPageTest, AManualCheckWithoutAnUpdateSiteSaysNoneIsConfigured) {
  EndpointsOverride endpoints{{"appSite", ""}};
  UsageStoreServices real = StoreFixture::services();
  real.checkForUpdate = [] { return UpdateChecker::check(); };
  makeStore(std::move(real));
  build();
  UpdateSection* update = page->update();
  update->checkButton()->click();
  runAll();
  EXPECT_EQ(textOf(update, "failed"), QStringLiteral("检查失败：未配置更新站点。"));
}

TEST_F(SettingsPageTest, LinksOpenOnlyThroughTheTrackedOperations) {
  EndpointsOverride endpoints{{"anthropicConsole", "https://console.example.org"}};
  build();
  find<HoverButton>(page.get(), "consoleLink")->click();
  find<HoverButton>(page.get(), "sendMail")->click();
  EXPECT_EQ(spy.opener.opened,
            (std::vector<std::string>{"https://console.example.org/settings/admin-keys",
                                      "mailto:feedback@meterly.io?subject=Meterly%20%28Linux%29%20%E6%84%8F%E8%A7%81%E5%8F%8D%E9%A6%88"}));
  EXPECT_TRUE(isMailDraft(spy.opener.opened[1]));
  EXPECT_FALSE(openMailDraft("https://meterly.example/"));
  EXPECT_FALSE(openWebPage("mailto:feedback@meterly.io"));
  EXPECT_EQ(spy.opener.opened.size(), 2u);
}

TEST_F(SettingsPageTest, CopyingTheAddressMarksItForAWhile) {
  PanelTime time{"2026-03-14T12:00:00Z"};
  build();
  FeedbackSection* feedback = page->feedback();
  EXPECT_EQ(textOf(feedback, "text"), QStringLiteral("遇到问题或有功能建议，欢迎发邮件联系：feedback@meterly.io"));
  QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
  feedback->copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("feedback@meterly.io"));
  EXPECT_TRUE(showsText(feedback, QStringLiteral("已复制")));
  // A second click 0.3 s later starts the 1.5 s over on the same clock, as the diagnostics card's
  // copy does: the mark ends 1.5 s after the last click, not after the first.
  auto* clock = feedback->findChild<QTimer*>(QStringLiteral("copiedReset"));
  ASSERT_NE(clock, nullptr);
  time.clock.advance(0.3);
  feedback->copyButton()->click();
  EXPECT_EQ(feedback->findChildren<QTimer*>(QStringLiteral("copiedReset")).size(), 1);
  EXPECT_TRUE(clock->isActive());
  EXPECT_EQ(clock->interval(), FeedbackSection::copiedMarkMs);
  time.clock.advance(1.2);
  EXPECT_EQ(fireTimers(feedback, "copiedReset"), 1);
  EXPECT_TRUE(feedback->copied());
  EXPECT_TRUE(clock->isActive());

  // When it runs out the button reads as before.
  time.clock.advance(0.3);
  EXPECT_EQ(fireTimers(feedback, "copiedReset"), 1);
  EXPECT_FALSE(feedback->copied());
  EXPECT_TRUE(showsText(feedback, QStringLiteral("复制邮箱")));
  // A new visit of the page ends a mark at once.
  feedback->copyButton()->click();
  page->enter();
  EXPECT_FALSE(feedback->copied());
  EXPECT_FALSE(clock->isActive());
}

TEST_F(SettingsPageTest, AnUnreadableSettingsFileIsToldOnceAndLoggedOnce) {
  const std::string file = home.configHome() + "/meterly/broken.json";
  home.writeFile(file, "{\"refreshMinutes\": 7, oops");
  DefaultsStore broken(file);
  LogCapture log("meterly.settings");
  AppSettings own(AppSettings::Options{&broken, [](ProviderKind) { return std::optional<std::string>(); },
                                       [](std::function<void()> job) { job(); }});
  deliverPosted();
  EXPECT_EQ(own.get<Setting::refreshMinutes>(), 5);
  ASSERT_EQ(log.lines().size(), 1u);
  const std::string keptAs = file + ".corrupt-";
  EXPECT_TRUE(log.lines()[0].contains(QString::fromStdString(keptAs))) << log.lines()[0].toStdString();

  page = std::make_unique<SettingsPage>(store.get(), &own, services);
  page->enter();
  render();
  TextLabel* notice = page->fileNotice();
  ASSERT_FALSE(notice->isHidden());
  EXPECT_TRUE(notice->text().startsWith(QStringLiteral("设置文件无法读取，已另存为 broken.json.corrupt-")))
      << notice->text().toStdString();
  EXPECT_TRUE(notice->text().endsWith(QStringLiteral("，各项设置已恢复默认。")));
  EXPECT_EQ(notice->color(), theme.warning());
  // The name it shows is the file's real name.
  const QString shownName = notice->text().section(QStringLiteral("另存为 "), 1).section(QStringLiteral("，"), 0, 0);
  EXPECT_TRUE(home.readFile(Files::parentOf(file) + "/" + shownName.toStdString()).has_value());
  render();
  EXPECT_FALSE(notice->isHidden()) << "stays for this visit";

  // Said once: the next visit is quiet, and nothing more is logged.
  page->enter();
  render();
  EXPECT_TRUE(notice->isHidden());
  own.set<Setting::refreshMinutes>(6);
  EXPECT_EQ(log.lines().size(), 1u);
  page.reset();
}

TEST_F(SettingsPageTest, ChangesThatCannotBeSavedAreToldWithTheReasonUntilAWriteGoesThrough) {
  build();
  TextLabel* notice = page->fileNotice();
  EXPECT_TRUE(notice->isHidden());
  const std::string file = defaults.path();
  struct Case {
    const char* name;
    std::function<bool()> breakIt;  // false: not possible here
    std::function<void()> mendIt;
    QString reason;
  };
  const std::string folder = Files::parentOf(file);
  std::optional<test::ReadOnlyFolder> readOnly;
  const std::vector<Case> cases{
      {"too large",
       [&] {
         // What the file holds already leaves no room for one more setting.
         home.writeFile(file, "{\"pad\": \"" + std::string(Files::configFileLimit - 40, 'x') + "\"}");
         return true;
       },
       [&] { home.writeFile(file, "{}"); }, QStringLiteral("设置文件将超过 1 MiB 上限")},
      {"read-only folder",
       [&] { return ::geteuid() != 0 && ::chmod(folder.c_str(), 0500) == 0; },  // root writes anyway
       [&] { ::chmod(folder.c_str(), 0700); }, QStringLiteral("没有写入设置文件夹的权限")},
      {"read-only file system",
       [&] { return readOnly.emplace(folder).made(); },  // needs a mount namespace of its own
       [&] { readOnly.reset(); }, QStringLiteral("设置文件夹所在的文件系统是只读的")},
      {"a FIFO in the file's place",
       [&] {
         ::unlink(file.c_str());
         return ::mkfifo(file.c_str(), 0600) == 0;
       },
       [&] {
         ::unlink(file.c_str());
         home.writeFile(file, "{}");
       },
       QStringLiteral("设置文件不是普通文件")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.breakIt()) continue;
    LogCapture log("meterly.settings");
    // Off, on (what the file gives anyway), off again: the change is still unsaved.
    for (int i = 0; i < 3; ++i) find<ToggleSwitch>(page->alerts(), "soundSwitch")->click();
    ASSERT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->text(), QStringLiteral("设置更改未能保存（") + c.reason +
                                  QStringLiteral("）：本次运行中仍然有效，退出后将丢失。"));
    EXPECT_EQ(log.lines().size(), 1u);  // once for the key, however often it fails
    c.mendIt();
    find<ToggleSwitch>(page->alerts(), "soundSwitch")->click();
    EXPECT_TRUE(notice->isHidden());
    EXPECT_EQ(DefaultsStore(file).boolean("alertSoundEnabled"), settings->get<Setting::alertSoundEnabled>());
  }
}

TEST_F(SettingsPageTest, AKeyringThatCannotBeAskedIsNotAnEmptyOne) {
  struct Case {
    SecretStore::Lookup read;
    std::optional<QString> notice;
  };
  const std::vector<Case> cases{
      {SecretStore::Lookup(), std::nullopt},
      {SecretStore::Lookup(std::optional<std::string>("sk-ant-stored")), std::nullopt},
      {SecretStore::Lookup::failure(SecretStore::Lookup::Status::noService, "no bus"),
       QStringLiteral("无法读取系统钥匙环（未找到 Secret Service）：已保存的 Key 暂不可用。")},
      {SecretStore::Lookup::failure(SecretStore::Lookup::Status::locked, "locked"),
       QStringLiteral("无法读取系统钥匙环（钥匙环已锁定）：已保存的 Key 暂不可用。")},
      {SecretStore::Lookup::failure(SecretStore::Lookup::Status::failed, "org.freedesktop.DBus.Error.Failed"),
       QStringLiteral("无法读取系统钥匙环（D-Bus 出错）：已保存的 Key 暂不可用。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.read.status));
    LogCapture log("meterly.keyring");
    std::function<void()> read;
    AppSettings own(AppSettings::Options{&defaults, [c](ProviderKind) { return c.read; },
                                         [&read](std::function<void()> job) { read = std::move(job); }});
    page = std::make_unique<SettingsPage>(store.get(), &own, services);
    page->enter();
    render();
    QWidget* line = page->adminKey()->noticeLine();
    EXPECT_TRUE(line->isHidden()) << "nothing is known before the read ends";
    read();
    deliverPosted();
    EXPECT_EQ(own.secretLookup(ProviderKind::anthropicAPI), c.read.status);
    EXPECT_EQ(!line->isHidden(), c.notice.has_value());
    if (c.notice) {
      EXPECT_EQ(static_cast<TextLabel*>(line)->text(), *c.notice);
    }
    EXPECT_EQ(log.lines().size(), c.notice ? 1u : 0u);
    for (const QString& logged : log.lines()) EXPECT_FALSE(logged.contains(QStringLiteral("sk-ant")));
    // A save that the keyring takes speaks for the key from then on.
    type(page->adminKey()->keyField()->edit(), QStringLiteral("sk-ant-new"));
    page->adminKey()->saveButton()->click();
    runKeyring();
    EXPECT_TRUE(line->isHidden());
    page.reset();
  }
}

TEST_F(SettingsPageTest, ThePageAsksForTheNotificationStateWhenItComesOnScreenAgain) {
  build();
  page->show();
  deliverPosted();
  // The recording notifier has no bus: a fresh read of the state gives "unavailable".
  notifier.setStatus(AlertPermissionStatus::authorized);
  page->hide();
  deliverPosted();
  EXPECT_EQ(notifier.permissionStatus(), AlertPermissionStatus::authorized);
  page->show();  // the panel reopened on this page
  deliverPosted();
  EXPECT_EQ(notifier.permissionStatus(), AlertPermissionStatus::unavailable);
}

TEST_F(SettingsPageTest, WithoutAFeedbackAddressTheRowSaysSo) {
  services.feedbackEmail.clear();
  build();
  EXPECT_EQ(textOf(page->feedback(), "text"),
            QStringLiteral("遇到问题或有功能建议，欢迎联系开发者。此版本未配置反馈邮箱。"));
  EXPECT_EQ(find(page->feedback(), "buttons"), nullptr);
}

// In the panel: text typed into the page's fields lives through refreshes, settings changes and
// a change of the colour scheme, with its focus.
class SettingsInPanelTest : public SettingsPageTest {
 protected:
  void TearDown() override {
    panel.reset();
    DesktopColorScheme::shared().overrideDark(std::nullopt);
    SettingsPageTest::TearDown();
  }
  std::unique_ptr<MenuContentView> panel;
};

TEST_F(SettingsInPanelTest, TypedTextSurvivesRefreshesAndSettingsChanges) {
  DesktopColorScheme::shared().overrideDark(true);
  PanelTime time{"2026-03-14T12:00:00Z"};
  panel = std::make_unique<MenuContentView>(store.get(), settings.get());
  auto* settingsPage = new SettingsPage(store.get(), settings.get(), services);
  panel->installPage(PanelPage::settings, settingsPage);
  panel->show();
  QApplication::setActiveWindow(panel.get());
  panel->setPage(PanelPage::settings);
  deliverPosted();

  QPointer<QLineEdit> keyField = settingsPage->adminKey()->keyField()->edit();
  QPointer<QLineEdit> radarField = settingsPage->radar()->field()->edit();
  QPointer<QLineEdit> budgetField = settingsPage->adminKey()->budgetField()->edit();
  type(keyField, QStringLiteral("sk-ant-"));
  radarField->setFocus();
  type(radarField, QStringLiteral("https://my.example/r"));
  budgetField->setFocus();
  deliverPosted();
  budgetField->selectAll();
  type(budgetField, QStringLiteral("4"));
  ASSERT_TRUE(budgetField->hasFocus());

  store->refresh();
  runAll();
  settings->set<Setting::menuBarStyle>(MenuBarStyle::perVendor);
  settings->set<Setting::warningThresholdPercent>(30);
  DesktopColorScheme::shared().overrideDark(false);
  deliverPosted();

  ASSERT_TRUE(keyField && radarField && budgetField);
  EXPECT_EQ(keyField->text(), QStringLiteral("sk-ant-"));
  EXPECT_EQ(radarField->text(), QStringLiteral("https://my.example/r"));
  EXPECT_EQ(settings->get<Setting::customRadarURL>(), "https://my.example/r");
  EXPECT_EQ(budgetField->text(), QStringLiteral("4")) << "not committed yet, not overwritten";
  EXPECT_TRUE(budgetField->hasFocus());
  EXPECT_EQ(settingsPage->adminKey()->keyField()->edit(), keyField.data());
  EXPECT_FALSE(panel->theme().isDark);

  // Switching off the active vendor's only source moves the active vendor, not the page.
  // (The page's own fade-in, from when it was opened, is over first.)
  ASSERT_TRUE(spinUntil([&] { return panel->pageContent()->graphicsEffect() == nullptr; }));
  QScrollBar* scroll = panel->pageArea()->verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 300);
  scroll->setValue(300);
  settingsPage->sources()->checkBox(ProviderKind::codex)->click();
  runAll();
  EXPECT_EQ(settings->activeVendor(), Vendor::claude);
  EXPECT_EQ(scroll->value(), 300);
  EXPECT_EQ(panel->pageContent()->graphicsEffect(), nullptr) << "no fade either";

  // Leaving the page and coming back drops the unsaved key.
  panel->setPage(PanelPage::main);
  panel->setPage(PanelPage::settings);
  EXPECT_EQ(keyField->text(), QString());
  EXPECT_EQ(settings->get<Setting::anthropicBudget>(), 4) << "committed when the field was left";
}

TEST_F(SettingsPageTest, DrawsThePageInBothAppearances) {
  EndpointsOverride endpoints{{"forecastPrimary", "https://forecast.example.org"},
                              {"forecastFallback", "https://backup.example.net"}};
  for (bool dark : {true, false}) {
    UpdateInfo offer;
    offer.version = ShownText::literal("0.2.0");
    offer.releaseNotes = "新增设置页面与开机自动启动。";
    offeredUpdate = offer;
    build(dark);
    store->checkForUpdates(true);
    runAll();
    settings->setSecret(ProviderKind::anthropicAPI, std::string("sk-ant-admin01-x"));
    loginFailure = "无法写入 ~/.config/autostart/meterly.desktop（没有写入权限）";
    page->display()->loginSwitch()->click();
    // On the panel's background, at the page's width and full height.
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, theme.panelBg());
    frame.setPalette(palette);
    vstack(&frame, 0)->addWidget(page.get());
    frame.setFixedWidth(288);
    frame.resize(288, frame.heightForWidth(288));
    deliverPosted();
    const QString path = renderToPng(&frame, dark ? QStringLiteral("settings-dark") : QStringLiteral("settings-light"));
    page->setParent(nullptr);
    EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    loginFailure.reset();
  }
}

}  // namespace
}  // namespace meterly::test
