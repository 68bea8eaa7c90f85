#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetrics>

#include "PanelTestSupport.h"
#include "app/views/kit/TextLabel.h"

namespace meterly::test {
namespace {

// A wrapping label breaks between words, and inside a word only where the word is longer than the
// line; what it holds, says to a screen reader and gives to a copy stays the text it was given.
TEST(TextLabelTest, AWrappingLabelBreaksAWordOnlyWhereItIsLongerThanTheLine) {
  const QFont font = panelFont(11.5);
  const QFontMetrics metrics(font);
  const QString longWord = QStringLiteral("https://example.com/") + QString(280, QLatin1Char('a'));
  struct Case {
    const char* what;
    QString text;
    int leastLines;  // at the width below
    int mostLines;
  };
  const int width = 200;
  const Case cases[] = {
      {"words that fit their lines", QStringLiteral("请求失败 · the usage service is busy"), 1, 2},
      {"one word of 300 characters", longWord, metrics.horizontalAdvance(longWord) / width, 99},
      {"a long word among short ones", QStringLiteral("错误 ") + longWord + QStringLiteral(" 请重试"),
       metrics.horizontalAdvance(longWord) / width + 1, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextLabel label(c.text, font, Qt::black);
    label.wrapping();
    // Never wider than a character asks, whatever the words.
    EXPECT_LE(label.minimumSizeHint().width(), metrics.horizontalAdvance(QStringLiteral("W")) + 1);
    const int lines = label.heightForWidth(width) / metrics.height();
    EXPECT_GE(lines, c.leastLines);
    EXPECT_LE(lines, c.mostLines);
    EXPECT_EQ(label.text(), c.text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), c.text);
  }
}

// Words that fit are never broken, and an empty label keeps a line's room: the same heights as
// QLabel's own word wrap.
TEST(TextLabelTest, WordsThatFitKeepTheirLines) {
  const QFont font = panelFont(11);
  for (const QString& text :
       {QStringLiteral("Service unavailable because the upstream usage service is being restarted"),
        QStringLiteral("额度已用完，可升级更高会员或补充额度"), QString()}) {
    SCOPED_TRACE(text.toStdString());
    TextLabel label(text, font, Qt::black);
    label.wrapping();
    QLabel plain(text);
    plain.setFont(font);
    plain.setWordWrap(true);
    for (const int width : {80, 150, 240, 600}) {
      EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << width;
    }
    EXPECT_EQ(label.sizeHint().height(), plain.sizeHint().height());
  }
}

}  // namespace
}  // namespace meterly::test
