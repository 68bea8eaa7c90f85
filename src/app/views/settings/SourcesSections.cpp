/*
 * Builds two parts of the settings page: a check box per source that writes its enabled flag to
 * AppSettings, and the rows for a source's secret key and its monthly budget. A key save or clear
 * changes AppSettings at once, then hands the keyring write to services_->runKeyringJob. The
 * answer is posted back through the lifeline's handle, and the stores_ counter lets only the
 * newest store's answer set the notice. Budget text is read with SettingsRules in the services'
 * locale, and the field is then rewritten in the stored form. setInput applies a theme and shows
 * the stored state; user changes ask for a refresh through refreshRequested.
 */
#include "app/views/settings/SourcesSections.h"

#include "app/AppSettings.h"
#include "app/Lifeline.h"
#include "app/Log.h"
#include "app/WorkerPool.h"
#include "app/TrackedLinks.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/settings/SettingsControls.h"
#include "app/views/settings/SettingsRules.h"
#include "app/views/settings/SettingsServices.h"
#include "platform/Endpoints.h"
#include "core/model/SourceTraits.h"

namespace meterly {

SourcesSection::SourcesSection(AppSettings* settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  auto* stack = vstack(this, 6);
  // One box per ProviderKind, kept in boxes_ under its kind so that setInput and checkBox can
  // reach it; the object name is "source-" followed by the kind's raw string.
  for (ProviderKind kind : allCases<ProviderKind>()) {
    auto* box = new CheckRow(qs(sourceTraits(kind).title));
    box->setObjectName(QString::fromStdString("source-" + rawString(kind)));
    stack->addWidget(box);
    boxes_[kind] = box;
    // A click or an assistive tool's toggle; `setInput` showing the stored state stores nothing.
    connect(box, &QAbstractButton::toggled, this, [this, kind](bool on) {
      // setChecked in setInput fires toggled whenever it changes the box, so this comparison is
      // what keeps a shown value from being stored again and from asking for a refresh.
      if (settings_->isEnabled(kind) == on) return;
      settings_->setEnabled(kind, on);
      emit refreshRequested();
    });
  }
}

// Reapplies the theme and the stored flag to every box; a box it flips fires toggled, which the
// guard in the constructor turns into nothing.
void SourcesSection::setInput(const Theme& theme) {
  for (const auto& [kind, box] : boxes_) {
    box->setTheme(theme);
    box->setChecked(settings_->isEnabled(kind));
  }
}

AdminKeyRows::AdminKeyRows(ProviderKind kind, AppSettings* settings, const SettingsServices* services,
                           QWidget* owner)
    : QObject(owner), lifeline_(this), kind_(kind), settings_(settings), services_(services) {
  QHBoxLayout* line = nullptr;
  keyRow_ = row(5, &line);
  keyRow_->setObjectName("keyRow");
  keyField_ = new TextField(11.5);
  keyField_->setObjectName("keyField");
  QLineEdit* edit = keyField_->edit();
  // Password echo, hidden-text and no-prediction hints, and no context menu: the typed key is not
  // shown, not offered to input-method prediction, and the menu's copy action is not there.
  edit->setEchoMode(QLineEdit::Password);
  edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                            Qt::ImhNoAutoUppercase);
  edit->setContextMenuPolicy(Qt::NoContextMenu);
  edit->setAccessibleName(qs(sourceTraits(kind).secret.title));
  line->addWidget(keyField_, 1);
  save_ = new QuietButton(QStringLiteral("保存"), 11, Weight::medium, 8, 3);
  save_->setObjectName("saveKey");
  line->addWidget(save_);
  clear_ = new QuietButton(QStringLiteral("清除"), 11, Weight::medium, 8, 3);
  clear_->setObjectName("clearKey");
  line->addWidget(clear_);

  consoleText_ = (new TextLabel(QStringLiteral("→ Anthropic Console 创建 Admin Key"), panelFont(11), {}))->oneLine();
  console_ = linkButton(consoleText_);
  console_->setObjectName("consoleLink");

  notice_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  notice_->setObjectName("keyNotice");
  notice_->hide();

  QHBoxLayout* budget = nullptr;
  budgetRow_ = row(5, &budget);
  budgetRow_->setObjectName("budgetRow");
  budgetLabel_ = (new TextLabel(QStringLiteral("月预算($)"), panelFont(11.5), {}))->oneLine();
  budget->addWidget(budgetLabel_);
  budgetField_ = new TextField(11.5);
  budgetField_->setObjectName("budgetField");
  budgetField_->setFixedWidth(68);
  budgetField_->edit()->setPlaceholderText(QStringLiteral("0"));
  budgetField_->edit()->setAccessibleName(budgetLabel_->text());
  budget->addWidget(budgetField_);
  budgetHint_ = (new TextLabel(QStringLiteral("0不显示"), panelFont(10.5), {}))->oneLine();
  budget->addWidget(budgetHint_);
  addFlexibleSpace(budget);
  budgetMessage_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  budgetMessage_->setObjectName("budgetMessage");
  budgetMessage_->hide();

  // Every keystroke reruns the save rule, so 保存 follows the field's content.
  connect(edit, &QLineEdit::textChanged, this, &AdminKeyRows::updateSaveButton);
  connect(save_, &QAbstractButton::clicked, this, &AdminKeyRows::save);
  connect(clear_, &QAbstractButton::clicked, this, &AdminKeyRows::clear);
  connect(console_, &QAbstractButton::clicked, this, [] { openWebPage(consoleURL()); });
  // Return stores and refreshes; leaving the field only stores. On Return both signals fire, and
  // the second call finds the field already matching the stored budget.
  connect(budgetField_->edit(), &QLineEdit::returnPressed, this, [this] { commitBudget(true); });
  connect(budgetField_->edit(), &QLineEdit::editingFinished, this, [this] { commitBudget(false); });
  // The field starts empty, so 保存 starts disabled.
  updateSaveButton();
}

// The keyring job captures `this` and posts its answer through lifeline_'s handle; the lifeline is
// cut here, as the object goes away.
AdminKeyRows::~AdminKeyRows() { lifeline_.cut(); }

std::string AdminKeyRows::consoleURL() {
  return Endpoints::origin("anthropicConsole") + "/settings/admin-keys";
}

// If the budget field had focus, losing it here ends the editing and commits its text through
// editingFinished. Hiding the refusal line comes after that, so any message the commit raised does
// not stay on screen.
void AdminKeyRows::enter() {
  keyField_->edit()->clear();
  budgetField_->edit()->clearFocus();
  showBudgetRefusal(BudgetRefusal::none);
}

void AdminKeyRows::updateSaveButton() {
  save_->setEnabled(SettingsRules::keyCanBeSaved(keyField_->edit()->text().toStdString()));
}

// save() is public, so it checks the rule again rather than trusting the button. Input "\n" passes
// keyCanBeSaved, because a line break counts as content, but keyToStore trims it to nothing, so
// this save removes the key. The field is cleared before the store, so the typed key does not stay
// in it.
void AdminKeyRows::save() {
  QLineEdit* edit = keyField_->edit();
  if (!SettingsRules::keyCanBeSaved(edit->text().toStdString())) return;
  const std::optional<std::string> key = SettingsRules::keyToStore(edit->text().toStdString());
  edit->clear();
  store(key);
  emit refreshRequested();
}

void AdminKeyRows::clear() {
  store(std::nullopt);
  emit refreshRequested();
}

// Example: a save (id 1) and then a clear (id 2). The key in use is already nothing. If the save's
// answer comes back later, 1 ≠ stores_, and keyringAnswered drops it.
void AdminKeyRows::store(const std::optional<std::string>& key) {
  // The key in use changes at once; the keyring follows on its own thread.
  settings_->setSecret(kind_, key);
  const int id = ++stores_;
  const bool removing = !key.has_value();
  // The job copies storeSecret, the kind and the key. It does not read services_ or the member
  // fields from the keyring thread.
  services_->runKeyringJob([storeSecret = services_->storeSecret, kind = kind_, key,
                            home = lifeline_.handle(), this, id, removing] {
    bool stored = false;
    std::string failure;
    // A store that throws is a store that failed.
    (void)WorkerPool::runGuarded("keyring:store",
                                 [&] { stored = storeSecret(kind, key, &failure); });
    // The result travels back through the handle, and keyringAnswered runs only if the lifeline
    // still holds.
    home.post([this, id, removing, stored, failure = std::move(failure)] {
      keyringAnswered(id, removing, stored, failure);
    });
  });
}

// Success removes the notice. A failure logs the key's title and the reason, never the key itself,
// and picks the notice by whether the store was a removal.
void AdminKeyRows::keyringAnswered(int id, bool removing, bool stored, const std::string& failure) {
  if (id != stores_) return;  // a later save or clear speaks for the key now
  if (stored) {
    noticeText_.reset();
  } else {
    const std::string name(sourceTraits(kind_).secret.title);
    const std::string why = failure.empty() ? "no reason given" : failure;
    if (removing) {
      qCWarning(lcKeyring, "could not remove the %s from the keyring (%s)", name.c_str(),
                why.c_str());
    } else {
      qCWarning(lcKeyring,
                "could not store the %s in the keyring (%s); it holds until Meterly quits",
                name.c_str(), why.c_str());
    }
    noticeText_ = removing
                      ? QStringLiteral("无法从系统钥匙环删除 Key：本次运行已不再使用它，但下次启动时仍会读取。")
                      : QStringLiteral("无法存入系统钥匙环：此 Key 仅在本次运行中使用，退出后需重新输入。");
  }
  showNotice();
}

// While stores_ is 0, the startup lookup decides. A key that was found or never stored gives
// nothing, so the line hides. With no lookup, noticeText_ is still unset, and the line hides too.
// The colour comes from theme_, which setInput sets.
void AdminKeyRows::showNotice() {
  // The answer to the latest save or clear speaks for the key; before any, the read at start.
  std::optional<QString> text = noticeText_;
  if (stores_ == 0) {
    if (const auto lookup = settings_->secretLookup(kind_)) {
      text = SettingsRules::keyringReadNotice(*lookup);
    }
  }
  notice_->setText(text.value_or(QString()));
  notice_->setVisible(text.has_value());
  notice_->setColor(theme_.warning());
}

// Example: the stored budget is 50 and the user types "-3". readBudget refuses it as negative, 50
// stays, the message says why, and the field goes back to 50's text. Text equal to the stored form
// skips all of this, so leaving an untouched field changes nothing.
void AdminKeyRows::commitBudget(bool submitted) {
  QLineEdit* edit = budgetField_->edit();
  const QLocale& locale = services_->locale;
  // Return ends the editing too: the second commit finds the field showing what is stored, and
  // keeps what the first one said.
  if (edit->text() !=
      SettingsRules::budgetText(settings_->get<Setting::anthropicBudget>(), locale)) {
    const SettingsRules::BudgetEntry entry = SettingsRules::readBudget(edit->text(), locale);
    if (entry.refusal == BudgetRefusal::none)
      settings_->set<Setting::anthropicBudget>(entry.budget);
    showBudgetRefusal(entry.refusal);
    // The field shows what is stored, in the locale's form; the message tells why a text was
    // not taken.
    const QString stored =
        SettingsRules::budgetText(settings_->get<Setting::anthropicBudget>(), locale);
    // QLineEdit::setText clears the undo history and the selection, so the field is written only
    // when its text differs.
    if (edit->text() != stored) edit->setText(stored);
  }
  // Return asks for a refresh even when the budget did not change.
  if (submitted) emit refreshRequested();
}

// budgetRefusal gives empty text for none, and the line is hidden then as well.
void AdminKeyRows::showBudgetRefusal(BudgetRefusal refusal) {
  budgetMessage_->setText(SettingsRules::budgetRefusal(
      refusal, settings_->get<Setting::anthropicBudget>(), services_->locale));
  budgetMessage_->setVisible(refusal != BudgetRefusal::none);
}

// theme_ is stored before showNotice reads its warning colour. 清除 is offered only while a key is
// in use, and the placeholder follows the same test.
void AdminKeyRows::setInput(const Theme& theme) {
  theme_ = theme;
  const bool configured = settings_->secret(kind_).has_value();
  keyField_->setTheme(theme);
  keyField_->edit()->setPlaceholderText(SettingsRules::keyPlaceholder(configured));
  save_->setTheme(theme);
  clear_->setTheme(theme);
  clear_->setVisible(configured);
  consoleText_->setColor(theme.info());
  showNotice();
  budgetLabel_->setColor(theme.textSecondary());
  budgetField_->setTheme(theme);
  budgetField_->showStored(
      SettingsRules::budgetText(settings_->get<Setting::anthropicBudget>(), services_->locale));
  budgetHint_->setColor(theme.textMuted());
  budgetMessage_->setColor(theme.danger());
}

}  // namespace meterly
