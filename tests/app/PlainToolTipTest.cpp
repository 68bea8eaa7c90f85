/*
 * Checks that outside text shown in tooltips reads back exactly as given, and that the app's own
 * sources pass only plain text to tooltip and description setters. The first test lays a KpiTile
 * out narrow enough to cut its subtitle, feeds it titles that look like markup, sends it a hover
 * event and reads the tooltip the way Qt would show it. The second reads every .cpp and .h under
 * src/app and blanks its comments with withoutComments. It then cuts out each setter's argument
 * with argumentAt, matches that against the allowed forms, and reports every fault at a line found
 * by lineOf.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QTextDocument>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "app/views/KpiTiles.h"
#include "app/views/kit/TextLabel.h"
#include "support/SourceTree.h"

namespace meterly::test {
namespace {

// What a person reads in the tooltip: Qt shows a tooltip that looks like markup as rich text.
QString readToolTip(const QString& toolTip) {
  // This follows Qt's own choice. Text that might be rich is parsed as HTML, so tags vanish and
  // entities decode; anything else stays as it is. The test therefore compares what a reader sees,
  // not the raw string.
  QTextDocument document;
  if (Qt::mightBeRichText(toolTip)) {
    document.setHtml(toolTip);
  } else {
    document.setPlainText(toolTip);
  }
  return document.toPlainText();
}

QString hoverHelp(QWidget* widget) {
  // The ToolTip event at (1,1) is the hover in which the widget may set its tooltip; toolTip() is
  // read only after the event has been handled.
  QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), widget->mapToGlobal(QPoint(1, 1)));
  QCoreApplication::sendEvent(widget, &help);
  return widget->toolTip();
}

TEST(PlainToolTip, TheRemainingTileShowsAWindowTitleFromAnAnswerAsItStands) {
  // A window title as a usage answer may name it, cut in the tile and shown whole on hover.
  const QString titles[] = {
      QStringLiteral("<h1>x</h1><img src='file:///etc/hostname'> 每周 · 全部模型 · 很长很长的标题"),
      QStringLiteral("<b>Gemini</b> &amp; <i>Claude</i> 共享的很长很长很长的额度窗口"),
      QStringLiteral("每周 · 全部模型 · 这是一个很长很长很长的额度窗口标题"),
  };
  Theme theme;
  KpiTile tile;
  layOut(&tile, 120);
  for (const QString& title : titles) {
    SCOPED_TRACE(title.toStdString());
    tile.setInput({{QStringLiteral("剩余额度"), QStringLiteral("28%"), theme.safe(), title}, theme,
                   false, {}});
    relayout(&tile);
    ASSERT_TRUE(find<TextLabel>(&tile, "subtitle")->isCut());
    const QString toolTip = hoverHelp(&tile);
    // The markup in a title must read back as literal characters, so the tooltip has to carry the
    // title as plain text, not as rich text.
    EXPECT_EQ(readToolTip(toolTip).toStdString(), title.toStdString());
    // An <img tag left as markup would be drawn as an image instead of being shown as text.
    EXPECT_FALSE(toolTip.contains(QStringLiteral("<img"))) << toolTip.toStdString();
  }
}

// The source with its comments blanked out (line breaks kept), so that only code is looked at.
std::string withoutComments(const std::string& source) {
  std::string code = source;
  // A small scanner with five states: code, line comment, block comment, string literal and
  // character literal. Only the comment states blank characters.
  enum class In { program, line, block, text, character } in = In::program;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    const char next = i + 1 < code.size() ? code[i + 1] : '\0';
    switch (in) {
      case In::program:
        if (c == '/' && next == '/') in = In::line;
        else if (c == '/' && next == '*') in = In::block;
        else if (c == '"') in = In::text;
        else if (c == '\'') in = In::character;
        // Only the opening '/' is blanked here. Its partner '/' or '*' is blanked on the next step
        // by the comment state.
        if (in == In::line || in == In::block) code[i] = ' ';
        break;
      case In::line:
        // Newlines are kept, so the offsets that lineOf turns into line numbers still match the
        // file.
        if (c == '\n') in = In::program;
        else code[i] = ' ';
        break;
      case In::block:
        if (c == '*' && next == '/') {
          // Both closing characters are blanked, and the extra ++i steps past the '/'.
          code[i] = code[i + 1] = ' ';
          ++i;
          in = In::program;
        } else if (c != '\n') {
          code[i] = ' ';
        }
        break;
      case In::text:
      case In::character:
        // A backslash skips the escaped character, so \" or \' does not end the literal.
        if (c == '\\') ++i;
        else if (c == (in == In::text ? '"' : '\'')) in = In::program;
        break;
    }
  }
  return code;
}

// The argument text of the call whose "(" is at `open`, up to its matching ")".
std::string argumentAt(const std::string& code, std::size_t open) {
  // Depth becomes 1 at the '(' at `open`, and the text up to the ')' that brings it back to 0 is
  // returned. Parentheses inside string literals do not count. Example: for f(a(b), ")"), it
  // returns a(b), ")". With no matching ')', the rest of the code is returned.
  int depth = 0;
  bool inText = false;
  for (std::size_t i = open; i < code.size(); ++i) {
    const char c = code[i];
    if (inText) {
      if (c == '\\') ++i;
      else if (c == '"') inText = false;
    } else if (c == '"') {
      inText = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return code.substr(open + 1, i - open - 1);
    }
  }
  return code.substr(open + 1);
}

int lineOf(const std::string& code, std::ptrdiff_t at) {
  // Line numbers start at 1: one plus the number of newlines before `at`.
  return 1 + static_cast<int>(std::count(code.begin(), code.begin() + at, '\n'));
}

TEST(PlainToolTip, EveryToolTipDescriptionAndMessageBoxOfTheAppTakesPlainText) {
  const std::filesystem::path app = std::filesystem::path(sourceDir()) / "src" / "app";
  ASSERT_TRUE(std::filesystem::is_directory(app)) << app;

  // A sink's argument passes when it is a literal, or when it goes through plainToolTip.
  const std::regex literal(
      R"re(\s*(QStringLiteral\("([^"\\]|\\.)*"\)|"([^"\\]|\\.)*"|QString\(\)|\{\}|plainToolTip\([\s\S]*)\s*)re");
  const std::regex sink(R"(\b(setToolTip|setAccessibleDescription)\s*\()");
  // Ways in that have no plain-text helper yet: a new one needs its own, in views/kit.
  const std::regex unguarded(R"(\b(QMessageBox|QToolTip|ToolTipRole|setWhatsThis)\b)");

  std::vector<std::string> faults;
  int sinks = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(app)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    std::ifstream in(entry.path());
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string code = withoutComments(buffer.str());
    // The path is relative to the parent of src, so a message reads src/app/... .
    const std::string where =
        std::filesystem::relative(entry.path(), app.parent_path().parent_path()).string();

    for (auto call = std::sregex_iterator(code.begin(), code.end(), sink);
         call != std::sregex_iterator(); ++call) {
      ++sinks;
      // The sink pattern ends on "(", so its last matched character is the opening parenthesis
      // that argumentAt starts from.
      const auto open = static_cast<std::size_t>(call->position(0) + call->length(0)) - 1;
      const std::string argument = argumentAt(code, open);
      if (!std::regex_match(argument, literal)) {
        faults.push_back(where + ":" + std::to_string(lineOf(code, static_cast<std::ptrdiff_t>(open))) + ": " +
                         call->str(1) + "(" + argument +
                         ") takes text that is not a literal: use setPlainToolTip");
      }
    }
    for (auto use = std::sregex_iterator(code.begin(), code.end(), unguarded);
         use != std::sregex_iterator(); ++use) {
      // Any mention of these names counts as a fault, whatever its argument.
      faults.push_back(where + ":" + std::to_string(lineOf(code, use->position(0))) + ": " +
                       use->str(1) +
                       " may show text as markup: give it a plain-text helper in views/kit");
    }
  }
  // If nothing was found, for example because the directory is wrong or the pattern matches
  // nothing, the test would pass with nothing checked; this fails it instead.
  EXPECT_GT(sinks, 0) << "no tooltip found under " << app;
  // Each fault is reported on its own, so one run lists all of them.
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace meterly::test
