// The settings page's rules that need no widget: the footnote, the key input, the budget in two
// locales, the update row and the feedback link.
#include "app/views/settings/SettingsRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace meterly {
namespace {

using namespace SettingsRules;

TEST(SettingsRulesTest, FootnoteNamesTheConfiguredHosts) {
  struct Case {
    const char* primary;
    const char* fallback;
    const char* status;
    const char* footnote;
  };
  for (const Case c : {
           Case{"https://forecast.example.org/api/forecast", "https://backup.example.net:8443/api/v1/forecast",
                "https://status.openai.com", "GPT 官方重置预测默认查询 forecast.example.org（备用 backup.example.net）及 status.openai.com，仅供参考。"},
           // What the build ships: no forecast service is configured.
           Case{"/api/forecast", "/api/v1/forecast", "https://status.openai.com",
                "GPT 官方重置预测默认查询 未配置（备用 未配置）及 status.openai.com，仅供参考。"},
           Case{"http://127.0.0.1:8123/api/forecast", "", "",
                "GPT 官方重置预测默认查询 127.0.0.1（备用 未配置）及 未配置，仅供参考。"},
       }) {
    EXPECT_EQ(footnote(c.primary, c.fallback, c.status).toStdString(), c.footnote);
  }
}

TEST(SettingsRulesTest, KeySaveAndClear) {
  struct Case {
    const char* input;
    bool canSave;
    std::optional<std::string> stored;  // nothing: the save removes the key
  };
  for (const Case& c : {
           Case{"", false, std::nullopt},
           Case{"   \t ", false, std::nullopt},
           Case{"\u3000\u00a0", false, std::nullopt},  // Unicode blanks are blanks too
           Case{"sk-ant-admin01-abc", true, "sk-ant-admin01-abc"},
           Case{"  sk-ant-admin01-abc \t", true, "sk-ant-admin01-abc"},
           Case{"\nsk-ant-admin01-abc\r\n", true, "sk-ant-admin01-abc"},
           // Line breaks are content for the button, yet nothing is left to store: a clear.
           Case{"\n", true, std::nullopt},
           Case{" \n\t\n ", true, std::nullopt},
           Case{"sk ant", true, "sk ant"},  // inner blanks stay
       }) {
    EXPECT_EQ(keyCanBeSaved(c.input), c.canSave) << '"' << c.input << '"';
    EXPECT_EQ(keyToStore(c.input), c.stored) << '"' << c.input << '"';
  }
  EXPECT_EQ(keyPlaceholder(false), QStringLiteral("sk-ant-admin..."));
  EXPECT_EQ(keyPlaceholder(false).size(), 15);
  EXPECT_EQ(keyPlaceholder(true), QStringLiteral("已配置（可替换）"));
}

TEST(SettingsRulesTest, BudgetIsReadInTheUsersLocale) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  using Refusal = BudgetEntry::Refusal;
  struct Case {
    const QLocale* locale;
    const char* text;
    BudgetEntry entry;
  };
  const auto taken = [](double budget) { return BudgetEntry{budget, Refusal::none}; };
  const auto refused = [](Refusal why) { return BudgetEntry{0, why}; };
  for (const Case& c : {
           Case{&english, "120", taken(120)}, Case{&english, "1,234.5", taken(1234.5)},
           Case{&english, " 99.95 ", taken(99.95)}, Case{&english, "0", taken(0)},
           Case{&english, "0.01", taken(0.01)}, Case{&english, "1e12", taken(1e12)},
           Case{&german, "1.234,5", taken(1234.5)}, Case{&german, "99,95", taken(99.95)},
           Case{&german, "120", taken(120)},
           // Plain digits with a point are what a German user may type too.
           Case{&german, "2.5", taken(2.5)},
           // Nothing, or no number: the stored budget stays.
           Case{&english, "", refused(Refusal::empty)}, Case{&english, "  ", refused(Refusal::empty)},
           Case{&english, "abc", refused(Refusal::notNumber)}, Case{&english, "12abc", refused(Refusal::notNumber)},
           Case{&english, "12.5abc", refused(Refusal::notNumber)}, Case{&english, "nan", refused(Refusal::notNumber)},
           // A negative budget is none anyone sets; 0 is the way to have none.
           Case{&english, "-5", refused(Refusal::negative)}, Case{&german, "-1,5", refused(Refusal::negative)},
           Case{&english, "-1e400", refused(Refusal::negative)},
           // Less than a cent, or more than the card prints (past the largest double too).
           Case{&english, "0.001", refused(Refusal::belowMinimum)},
           Case{&english, "1000000000000.5", refused(Refusal::tooLarge)},
           Case{&english, "99999999999999999999", refused(Refusal::tooLarge)},
           Case{&english, "1e400", refused(Refusal::tooLarge)}, Case{&english, "inf", refused(Refusal::tooLarge)},
       }) {
    const BudgetEntry entry = readBudget(QString::fromUtf8(c.text), *c.locale);
    EXPECT_EQ(entry.refusal, c.entry.refusal) << c.locale->name().toStdString() << " \"" << c.text << '"';
    EXPECT_EQ(entry.budget, c.entry.budget) << c.locale->name().toStdString() << " \"" << c.text << '"';
  }
  EXPECT_EQ(budgetText(1234.5, english), QStringLiteral("1,234.5"));
  EXPECT_EQ(budgetText(1234.5, german), QStringLiteral("1.234,5"));
  EXPECT_EQ(budgetText(0, german), QStringLiteral("0"));
  EXPECT_EQ(budgetText(0.1, english), QStringLiteral("0.1"));
}

TEST(SettingsRulesTest, UpdateRowPerState) {
  UpdateInfo withNotes;
  withNotes.version = ShownText::literal("0.2.0");
  withNotes.releaseNotes = "修复若干问题";
  UpdateInfo emptyNotes = withNotes;
  emptyNotes.releaseNotes = "";
  UpdateInfo noNotes = withNotes;
  noNotes.releaseNotes.reset();
  using Kind = UpdateRow::Kind;
  struct Case {
    UpdateCheckState state;
    Kind kind;
    const char* text;
    std::optional<QString> notes;
    bool checking;
  };
  for (const Case& c : {
           Case{UpdateCheckState::idle(), Kind::none, "", std::nullopt, false},
           Case{UpdateCheckState::checking(), Kind::none, "", std::nullopt, true},
           Case{UpdateCheckState::upToDate("0.1.0"), Kind::upToDate, "已是最新版本（v0.1.0）", std::nullopt, false},
           Case{UpdateCheckState::available(withNotes), Kind::available, "发现新版本 v0.2.0", QStringLiteral("修复若干问题"), false},
           Case{UpdateCheckState::available(emptyNotes), Kind::available, "发现新版本 v0.2.0", QString(), false},
           Case{UpdateCheckState::available(noNotes), Kind::available, "发现新版本 v0.2.0", std::nullopt, false},
           Case{UpdateCheckState::failed("连接超时"), Kind::failed, "检查失败：连接超时", std::nullopt, false},
       }) {
    const UpdateRow row = updateRow(c.state);
    EXPECT_EQ(row.kind, c.kind) << c.text;
    EXPECT_EQ(row.text.toStdString(), c.text);
    EXPECT_EQ(row.notes, c.notes) << c.text;
    EXPECT_EQ(row.checking, c.checking) << c.text;
  }
}

TEST(SettingsRulesTest, FeedbackMailtoAddress) {
  const std::string subject = "?subject=Meterly%20%28Linux%29%20%E6%84%8F%E8%A7%81%E5%8F%8D%E9%A6%88";
  EXPECT_EQ(feedbackMailto("feedback@meterly.io"), "mailto:feedback@meterly.io" + subject);
  EXPECT_EQ(feedbackMailto("a.b+c@example.com"), "mailto:a.b+c@example.com" + subject);
  // Nothing that would make the link say more than one recipient.
  for (const char* address : {"", "feedback", "@meterly.io", "feedback@", "a@b@c", "a b@c.d", "a@b.c?cc=x@y.z",
                              "a@b.c&body=x", "a@b.c#x", "a@b.c,d@e.f", "a@b.c\n", "mé@b.c"}) {
    EXPECT_EQ(feedbackMailto(address), std::nullopt) << address;
  }
}

}  // namespace
}  // namespace meterly
