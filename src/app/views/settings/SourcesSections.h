#pragma once

#include <QWidget>

#include <map>
#include <optional>
#include <string>

#include "app/Lifeline.h"
#include "app/Theme.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/settings/SettingsRules.h"
#include "core/model/ProviderKind.h"

namespace meterly {

class AppSettings;
class CheckRow;
class HoverButton;
class QuietButton;
class TextField;
class TextLabel;
struct SettingsServices;

// "启用的数据源": one check box per source; each change is stored and asks for a refresh.
class SourcesSection : public QWidget {
  Q_OBJECT

 public:
  explicit SourcesSection(AppSettings* settings, QWidget* parent = nullptr);
  void setInput(const Theme& theme);
  CheckRow* checkBox(ProviderKind kind) const { return boxes_.at(kind); }

 signals:
  void refreshRequested();

 private:
  AppSettings* settings_;
  std::map<ProviderKind, CheckRow*> boxes_;
};

// The secret of a source ("Anthropic Admin API Key"): the rows the card holds directly: a password field with "保存" and
// "清除", the link to the console's admin-key page and the monthly budget.
//
// A save or a clear sets the key in use at once and stores it in the keyring off the UI thread;
// a keyring that refuses leaves a notice (the key then holds for this session only, or is read
// again at the next start). Until the first save or clear, a keyring that could not be asked at
// start (as opposed to one that holds no key) leaves a notice too. The typed key lives only in the field until it is saved; it is never
// written anywhere else, shown again or logged. The budget is stored when the field is left or
// Return is pressed (Return also refreshes); a text that is no budget (SettingsRules::readBudget)
// leaves it unchanged, and the line under the field says why.
class AdminKeyRows : public QObject {
  Q_OBJECT

 public:
  // The rows of the secret of `kind`, a source that has one.
  AdminKeyRows(ProviderKind kind, AppSettings* settings, const SettingsServices* services,
               QWidget* owner);
  ~AdminKeyRows() override;
  // The rows to put into the card's column, in order.
  QWidget* keyRow() const { return keyRow_; }
  QWidget* consoleLink() const { return console_; }
  QWidget* noticeLine() const { return notice_; }
  QWidget* budgetRow() const { return budgetRow_; }
  QWidget* budgetMessageLine() const { return budgetMessage_; }

  void setInput(const Theme& theme);
  // The page was entered: an unsaved key is dropped.
  void enter();

  TextField* keyField() const { return keyField_; }
  QuietButton* saveButton() const { return save_; }
  QuietButton* clearButton() const { return clear_; }
  TextField* budgetField() const { return budgetField_; }

  // The console's admin-key page.
  static std::string consoleURL();

  void save();
  void clear();

 signals:
  void refreshRequested();

 private:
  void store(const std::optional<std::string>& key);
  void keyringAnswered(int id, bool removing, bool stored, const std::string& failure);
  void showNotice();
  using BudgetRefusal = SettingsRules::BudgetEntry::Refusal;
  void commitBudget(bool submitted);
  void showBudgetRefusal(BudgetRefusal refusal);
  void updateSaveButton();

  Lifeline lifeline_;
  ProviderKind kind_;
  AppSettings* settings_;
  const SettingsServices* services_;
  Theme theme_;
  int stores_ = 0;  // the keyring answer of the latest store is the one shown
  std::optional<QString> noticeText_;

  QWidget* keyRow_;
  TextField* keyField_;
  QuietButton* save_;
  QuietButton* clear_;
  HoverButton* console_;
  TextLabel* consoleText_;
  TextLabel* notice_;
  QWidget* budgetRow_;
  TextLabel* budgetLabel_;
  TextField* budgetField_;
  TextLabel* budgetHint_;
  TextLabel* budgetMessage_;
};

}  // namespace meterly
