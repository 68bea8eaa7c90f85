#pragma once

#include <QLocale>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "core/update/UpdateCheckState.h"
#include "platform/DefaultsStore.h"
#include "platform/SecretStore.h"

namespace meterly::SettingsRules {

// The settings page's rules that need no widget.

// The footnote naming where the GPT reset forecast comes from by default: the hosts of the two
// forecast services and of OpenAI's status page, "未配置" for one that has no address.
QString footnote(const std::string& primaryForecastURL, const std::string& fallbackForecastURL,
                 const std::string& statusPageURL);

// Whether "保存" is offered: the input holds more than blanks (spaces and tabs; a line break
// counts as content here).
bool keyCanBeSaved(std::string_view input);
// The key a save stores: the input without white space and line breaks around it; nothing (the
// key is removed) when that leaves nothing.
std::optional<std::string> keyToStore(std::string_view input);
// The key field's placeholder: the configured note, else the form an Admin API key has.
QString keyPlaceholder(bool configured);

// What a monthly budget typed in the user's locale (or as plain C digits) comes to: the budget
// to store, 0 for none, or why the text is none Meterly keeps: empty, not a number, negative,
// more than nothing but less than a cent (Plausible::minBudget), or beyond any sensible amount,
// which the panel's card would not print (Plausible::maxAmount). A refused text leaves the stored
// budget as it is.
struct BudgetEntry {
  enum class Refusal { none, empty, notNumber, negative, belowMinimum, tooLarge };
  double budget = 0;  // when not refused
  Refusal refusal = Refusal::none;
  bool operator==(const BudgetEntry&) const = default;
};
BudgetEntry readBudget(const QString& text, const QLocale& locale);
// The budget as the field shows it in the locale.
QString budgetText(double budget, const QLocale& locale);
// Why a typed budget was refused, and the budget that stays (`stored`); empty when nothing was.
QString budgetRefusal(BudgetEntry::Refusal refusal, double stored, const QLocale& locale);

// The settings file, as the top of the page tells of it: the file that could not be read and the
// name it was kept under; the reason a change could not be saved.
QString keptAsideNotice(const std::string& keptAs);
QString saveFailureNotice(DefaultsStore::Failure failure);

// What the Admin API key's notice says after the read at start: nothing for a key found or not
// stored, else why the keyring could not be asked.
std::optional<QString> keyringReadNotice(SecretStore::Lookup::Status status);

// What the update section shows under its header for a state of the check.
struct UpdateRow {
  enum class Kind { none, upToDate, available, failed };
  Kind kind = Kind::none;
  QString text;              // upToDate and failed: the line; available: the title
  std::optional<QString> notes;  // available: the release notes as they came
  bool checking = false;     // the button shows the spinner and "检查中" and is disabled
};
UpdateRow updateRow(const UpdateCheckState& state);

// The feedback address as a mailto: link with the subject, or nothing when there is no usable
// address.
std::optional<std::string> feedbackMailto(std::string_view address);
inline constexpr const char* feedbackSubject = "Meterly (Linux) 意见反馈";

}  // namespace meterly::SettingsRules
