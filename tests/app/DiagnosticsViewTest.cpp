// The diagnostics page and its cards: the texts, colours and visibility of the check rows, the
// category cards, the hero card and the live probe card; the loading layout, then the report;
// re-run and copy.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QTimer>

#include <cmath>

#include "DiagnosisFixtures.h"
#include "core/diagnosis/DiagnosisText.h"
#include "PanelTestSupport.h"
#include "QtTestApp.h"
#include "app/views/AccountDetailsCard.h"
#include "app/views/PanelHeader.h"
#include "app/views/diagnostics/CheckItemRow.h"
#include "app/views/diagnostics/DiagnosisHeroCard.h"
#include "app/views/diagnostics/DiagnosisStyle.h"
#include "app/views/diagnostics/DiagnosticsView.h"
#include "app/views/diagnostics/LiveProbeCard.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/Spinner.h"
#include "app/views/kit/SymbolIcon.h"
#include "support/EndpointsOverride.h"
#include "support/ScopedTimeZone.h"

namespace meterly::test {
namespace {

// Tests the diagnostics widgets from the outside. Each test builds an input with the small helpers
// below and hands it to a widget's setInput, laying the widget out where geometry matters. It then
// finds children by object name and compares their texts, colours and surface looks against Theme
// and DiagnosisStyle. Most tests are tables of cases run under both the dark and the light theme,
// with SCOPED_TRACE naming the failing case. The HeroCardTest fixture fixes the time zone, the
// site endpoint and a controllable clock for each test, and DiagnosticsViewTest inherits it.
// Several tests feed one widget a second input, so a child that should have gone but stayed behind
// shows up as a lookup that ought to fail.
Theme theme(bool dark) {
  Theme t;
  t.isDark = dark;
  return t;
}

// Builds one check item with a fixed title, value and summary; the summary mixes backticks, double
// asterisks and an HTML tag so the tests can prove none of them is read as markup. The category
// and id default to a network item, and callers that need distinct rows pass their own ids.
DiagnosticCheckItem item(DiagnosticSeverity severity, DiagnosticEvidence evidence,
                         std::optional<std::string> advice = std::nullopt,
                         DiagnosticCategory category = DiagnosticCategory::network,
                         std::string id = "net.region") {
  DiagnosticCheckItem made;
  made.id = std::move(id);
  made.category = category;
  made.title = "出口地区与延迟";
  made.severity = severity;
  made.evidence = evidence;
  made.value = "JP · 86ms";
  made.summary = "目标 `chatgpt.com` 经 **JP** 直达，<b>延迟</b> 86ms。";
  // Any advice that is given is stored, even an empty string, so the row itself must treat empty
  // advice as no advice.
  if (advice) made.advice = DiagnosisText::piece(*advice);
  return made;
}

// A missing icon yields an invalid QColor, so a comparison with a real accent fails and reports
// the mismatch instead of dereferencing null.
QColor iconColor(const QWidget* root, const char* name) {
  const auto* icon = find<SymbolIcon>(root, name);
  return icon != nullptr ? icon->color() : QColor();
}

// The placeholder name makes a missing icon visible in the failure message rather than crashing
// the lookup.
QString iconName(const QWidget* root, const char* name) {
  const auto* icon = find<SymbolIcon>(root, name);
  return icon != nullptr ? icon->name() : QStringLiteral("<missing>");
}

TEST(CheckItemRowTest, BadgeTintAndTextsFollowSeverityAndEvidence) {
  using S = DiagnosticSeverity;
  using E = DiagnosticEvidence;
  // One row state: whether a badge pill exists and its text, whether the row is raised (tinted
  // with the accent), and the expected symbol name.
  struct Case {
    S severity;
    E evidence;
    bool badge;
    const char* badgeText;
    bool raised;
    const char* icon;
  };
  // In this table pass and info items get a badge only for confirmed evidence, while warning and
  // danger items have one for every evidence listed. Exactly the warning and danger rows are
  // raised.
  const Case cases[] = {
      {S::pass, E::normal, false, "", false, "checkmark.circle.fill"},
      {S::pass, E::confirmed, true, "实锤", false, "checkmark.circle.fill"},
      {S::info, E::note, false, "", false, "info.circle.fill"},
      {S::info, E::suspected, false, "", false, "info.circle.fill"},
      {S::info, E::confirmed, true, "实锤", false, "info.circle.fill"},
      {S::warning, E::normal, true, "正常", true, "exclamationmark.triangle.fill"},
      {S::warning, E::suspected, true, "风险", true, "exclamationmark.triangle.fill"},
      {S::danger, E::note, true, "参考", true, "xmark.octagon.fill"},
      {S::danger, E::confirmed, true, "实锤", true, "xmark.octagon.fill"},
  };
  for (bool dark : {true, false}) {
    const Theme t = theme(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (dark ? "dark " : "light ") << int(c.severity) << " "
                                        << rawString(c.evidence));
      // A fresh row per case, so no state carries over between cases here; reuse is covered by the
      // advice test.
      CheckItemRow row;
      row.setInput(item(c.severity, c.evidence), t);
      layOut(&row);
      const QColor accent = DiagnosisStyle::severityColor(c.severity, t);
      EXPECT_EQ(iconName(&row, "icon"), QString::fromLatin1(c.icon));
      EXPECT_EQ(iconColor(&row, "icon"), accent);
      auto* badge = find<PillLabel>(&row, "badge");
      // ASSERT rather than EXPECT: a badge present when it should not be, or absent when it should
      // be, ends the whole test instead of running on.
      ASSERT_EQ(badge != nullptr, c.badge);
      if (badge != nullptr) {
        EXPECT_EQ(badge->text(), QString::fromUtf8(c.badgeText));
        EXPECT_EQ(badge->color(), accent);
        // The badge fill is the accent at 0.22 opacity in the dark theme and 0.14 in the light
        // one; its text keeps the full accent.
        EXPECT_EQ(badge->fill(), withOpacity(accent, dark ? 0.22 : 0.14));
      }
      // Only a raised row paints its value in the accent; others use the primary text colour.
      EXPECT_EQ(find<TextLabel>(&row, "value")->color(), c.raised ? accent : t.textPrimary());
      const SurfaceLook look = row.look();
      // Raised rows get an accent fill of 0.12 (dark) or 0.08 (light) and an accent outline of
      // 0.35 in either theme; the rest fall back to the neutral subtle background and hairline.
      EXPECT_EQ(look.fill, c.raised ? withOpacity(accent, dark ? 0.12 : 0.08) : t.subtleBg());
      EXPECT_EQ(look.outline, c.raised ? withOpacity(accent, 0.35) : t.hairline());
      // Texts as they are: backticks, asterisks and tags are not markup.
      EXPECT_EQ(textOf(&row, "summary"),
                QStringLiteral("目标 `chatgpt.com` 经 **JP** 直达，<b>延迟</b> 86ms。"));
      // Plain text format is what keeps the tag and the asterisks from being rendered.
      EXPECT_EQ(find<TextLabel>(&row, "summary")->textFormat(), Qt::PlainText);
      EXPECT_EQ(textOf(&row, "title"), QStringLiteral("出口地区与延迟"));
      EXPECT_EQ(textOf(&row, "value"), QStringLiteral("JP · 86ms"));
    }
  }
}

TEST(CheckItemRowTest, AdviceLineOnlyForNonEmptyAdvice) {
  const Theme t = theme(true);
  struct Case {
    std::optional<std::string> advice;
    bool shown;
  };
  // Absent advice, empty advice and real advice: only the last may show the advice line.
  const Case cases[] = {{std::nullopt, false}, {std::string(), false}, {"执行 `/compact`", true}};
  for (const Case& c : cases) {
    CheckItemRow row;
    row.setInput(item(DiagnosticSeverity::warning, DiagnosticEvidence::suspected, c.advice), t);
    // The advice line is a separate child that exists only when shown, while the summary is
    // present in every case.
    EXPECT_EQ(find(&row, "adviceLine") != nullptr, c.shown);
    EXPECT_NE(find(&row, "summary"), nullptr);
    if (c.shown) {
      EXPECT_EQ(textOf(&row, "advice"), QStringLiteral("执行 `/compact`"));
      EXPECT_EQ(textOf(&row, "adviceTag"), QStringLiteral("建议"));
      // With this warning row, the tag takes the theme's warning colour while the advice text
      // stays in the primary colour.
      EXPECT_EQ(find<TextLabel>(&row, "adviceTag")->color(), t.warning());
      EXPECT_EQ(find<TextLabel>(&row, "advice")->color(), t.textPrimary());
    }
  }
  // A row reused for an item without advice hides the line again.
  CheckItemRow row;
  // The same row first gets advice and then none; the second setInput has to remove the line, not
  // just leave the old one in place.
  row.setInput(item(DiagnosticSeverity::pass, DiagnosticEvidence::normal, "x"), t);
  row.setInput(item(DiagnosticSeverity::pass, DiagnosticEvidence::normal), t);
  EXPECT_EQ(find(&row, "adviceLine"), nullptr);
}

TEST(CheckItemRowTest, ALongValueTakesALineOfItsOwn) {
  struct Case {
    const char* value;
    bool cut;  // wider than the whole row: cut in the middle, whole in the tooltip
  };
  for (const Case& c : {Case{"claude-opus-4-5-20251101", false},
                        Case{"relay-with-a-very-long-host-name-for-the-base-url.example.com", true}}) {
    SCOPED_TRACE(c.value);
    // A danger item with confirmed evidence, so the value is raised and a badge takes room in the
    // header; the title is longer than the default one.
    DiagnosticCheckItem long_ = item(DiagnosticSeverity::danger, DiagnosticEvidence::confirmed);
    long_.title = "上下文腐烂度（Context Rot）";
    long_.value = DiagnosisText::piece(c.value);
    CheckItemRow row;
    row.setInput(long_, theme(true));
    row.show();  // shown, as in the panel: its parts follow its width as it is laid out
    layOut(&row);
    // A second pass after showing, so the checks below read the geometry the row settles on.
    relayout(&row);
    auto* title = find<TextLabel>(&row, "title");
    auto* value = find<TextLabel>(&row, "value");
    // Both values leave the header line, the first one even though it fits the row whole.
    EXPECT_TRUE(row.valueStandsAlone());
    EXPECT_FALSE(title->isCut());
    EXPECT_TRUE(value->isOneLine());
    // Under the header, at the right end.
    EXPECT_GE(value->mapTo(&row, QPoint(0, 0)).y(), title->mapTo(&row, QPoint(0, title->height())).y());
    // The value's right edge lines up with the right edge of the title's parent, so the value
    // stays right-aligned on its own line.
    EXPECT_EQ(value->mapTo(&row, QPoint(value->width(), 0)).x(), title->parentWidget()->mapTo(&row, QPoint(title->parentWidget()->width(), 0)).x());
    // The shown, possibly cut text is streamed on failure so the cut is visible in the log.
    EXPECT_EQ(value->isCut(), c.cut) << value->shownText().toStdString();
    if (c.cut) {
      // Cut in the middle: both ends stay, and the tooltip has it whole.
      EXPECT_TRUE(value->shownText().startsWith(QStringLiteral("re")));
      EXPECT_TRUE(value->shownText().endsWith(QStringLiteral("om")));
      // A real tooltip event is sent at a point inside the label, then the tooltip must hold the
      // full value.
      QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), value->mapToGlobal(QPoint(2, 2)));
      QCoreApplication::sendEvent(value, &help);
      EXPECT_EQ(value->toolTip(), QString::fromUtf8(c.value));
    }
    // A short value for the same row goes back beside the title.
    long_.value = "8%";
    // The same row object is reused; the value pointer taken above must still point at the live
    // label.
    row.setInput(long_, theme(true));
    relayout(&row);
    EXPECT_FALSE(row.valueStandsAlone());
    // Back beside the title the short value is no longer cut, so the cut state is recomputed on
    // each input.
    EXPECT_FALSE(value->isCut());
  }
}

TEST(CheckItemRowTest, AShortValueKeepsItsWidthAndTheLongTitleWraps) {
  // Values as the checks write them; the title is longer than the row allows on one line.
  for (const char* value : {"190.0K", "下降 12%", "JP · 86ms", "已配置"}) {
    for (DiagnosticSeverity severity : {DiagnosticSeverity::pass, DiagnosticSeverity::danger}) {
      SCOPED_TRACE(value);
      DiagnosticCheckItem checked = item(severity, DiagnosticEvidence::confirmed);
      checked.title = "近 7 天会话平均上下文长度与缓存命中率的变化幅度检查";
      checked.value = DiagnosisText::piece(value);
      CheckItemRow row;
      row.setInput(checked, theme(true));
      row.show();
      layOut(&row);
      relayout(&row);
      auto* title = find<TextLabel>(&row, "title");
      auto* shown = find<TextLabel>(&row, "value");
      // Natural width is the text's advance rounded up, e.g. 40.3 px becomes 41; the label's
      // contents must be at least that wide, so a short value is never squeezed.
      const int natural =
          static_cast<int>(std::ceil(QFontMetricsF(shown->font()).horizontalAdvance(shown->text())));
      EXPECT_GE(shown->contentsRect().width(), natural);
      EXPECT_FALSE(shown->isCut()) << shown->shownText().toStdString();
      // The title wraps instead of being cut: at most two lines beside the value, else the value
      // moves below it.
      EXPECT_FALSE(title->isCut());
      const int spacing = QFontMetrics(title->font()).lineSpacing();
      // Height is rounded to whole lines by adding half a line before dividing: with a 16 px
      // spacing a 40 px title gives (40 + 8) / 16 = 3 lines.
      const int lines = (title->height() + spacing / 2) / spacing;
      EXPECT_GE(lines, 2);
      // Either the value moved below the title, and then starts under its bottom edge, or it
      // stayed beside a title of at most two lines.
      if (row.valueStandsAlone()) {
        EXPECT_GT(shown->geometry().top(), title->geometry().bottom());
      } else {
        EXPECT_LE(lines, 2);
      }
      // Neither overlaps the other.
      EXPECT_FALSE(title->geometry().intersects(shown->geometry()));
    }
  }
}

TEST(CategoryCardTest, IconAndBadgeFollowTheWorstItem) {
  using S = DiagnosticSeverity;
  struct Case {
    std::vector<S> severities;
    S worst;
    const char* badge;  // "" for none
  };
  // The worst item orders pass below info below warning below danger; only warning and danger give
  // the card a badge, and an empty list counts as pass with no badge.
  const Case cases[] = {
      {{S::pass, S::pass}, S::pass, ""},
      {{S::pass, S::info, S::pass}, S::info, ""},
      {{S::pass, S::warning, S::info}, S::warning, "需留意"},
      {{S::pass, S::pass, S::danger, S::pass}, S::danger, "发现异常"},
      {{S::danger, S::warning}, S::danger, "发现异常"},
      {{}, S::pass, ""},
  };
  for (bool dark : {true, false}) {
    const Theme t = theme(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << (dark ? "dark " : "light ") << c.severities.size() << " " << c.badge);
      std::vector<DiagnosticCheckItem> items;
      // Distinct ids let the row order be checked against the item order below.
      for (std::size_t i = 0; i < c.severities.size(); ++i) {
        items.push_back(item(c.severities[i], DiagnosticEvidence::normal, std::nullopt,
                             DiagnosticCategory::session, "sess.item" + std::to_string(i)));
      }
      DiagnosisCategoryCard card;
      card.setInput(DiagnosticCategory::session, items, t);
      const QColor accent = DiagnosisStyle::severityColor(c.worst, t);
      EXPECT_EQ(iconName(&card, "icon"), QStringLiteral("brain.head.profile"));
      EXPECT_EQ(iconColor(&card, "icon"), accent);
      EXPECT_EQ(textOf(&card, "title"), QStringLiteral("会话日志取证"));
      auto* badge = find<PillLabel>(&card, "badge");
      ASSERT_EQ(badge != nullptr, *c.badge != '\0');
      if (badge != nullptr) {
        EXPECT_EQ(badge->text(), QString::fromUtf8(c.badge));
        EXPECT_EQ(badge->color(), accent);
        // The card's badge uses 0.20 and 0.13 opacity, slightly lighter than a row badge's 0.22
        // and 0.14.
        EXPECT_EQ(badge->fill(), withOpacity(accent, dark ? 0.20 : 0.13));
      }
      // The outline stays neutral; the rows keep their own colours, in report order.
      EXPECT_EQ(card.look().outline, t.hairline());
      EXPECT_EQ(card.look().fill, t.cardBg());
      EXPECT_EQ(card.look().shadow, t.shadow());
      // Each row keeps its own item's severity colour, not the card's worst one.
      const auto rows = card.rows();
      ASSERT_EQ(rows.size(), items.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->item().id, items[i].id);
        EXPECT_EQ(iconColor(rows[i], "icon"), DiagnosisStyle::severityColor(c.severities[i], t));
      }
    }
  }
}

TEST(CategoryCardTest, EachCategoryHasItsIconAndTitle) {
  // Each category with the symbol and title its card must show.
  const std::tuple<DiagnosticCategory, const char*, const char*> cases[] = {
      {DiagnosticCategory::network, "globe", "网络与 IP 纯净度"},
      {DiagnosticCategory::config, "slider.horizontal.3", "模型与本地配置"},
      {DiagnosticCategory::session, "brain.head.profile", "会话日志取证"},
      {DiagnosticCategory::service, "antenna.radiowaves.left.and.right", "官方服务与额度"},
  };
  for (const auto& [category, icon, title] : cases) {
    DiagnosisCategoryCard card;
    // One passing item is enough; the icon and title depend on the category only.
    card.setInput(category, {item(DiagnosticSeverity::pass, DiagnosticEvidence::normal)},
                  theme(true));
    EXPECT_EQ(iconName(&card, "icon"), QString::fromLatin1(icon));
    EXPECT_EQ(textOf(&card, "title"), QString::fromUtf8(title));
  }
}

// The hero card and everything that shows a report needs a fixed zone and site.
class HeroCardTest : public ::testing::Test {
 protected:
  // A fixed zone makes the time-of-day text on the hero card the same on every machine.
  ScopedTimeZone zone{"CST-8"};
  // Pins the site endpoint so any text built from it is fixed.
  EndpointsOverride endpoints{{"appSite", "https://meterly.example"}};
  // Supplies time.now() for report timestamps and a clock the copy test advances by hand.
  PanelTime time{"2026-03-14T12:00:00Z"};

  // Every item gets normal evidence and the helper's default category, so only the severities vary
  // between reports.
  DiagnosticReport reportWith(int score, DiagnosticVerdictLevel level,
                              const std::vector<DiagnosticSeverity>& severities) {
    DiagnosticReport report;
    report.vendor = Vendor::gpt;
    report.score = score;
    report.level = level;
    report.verdictTitle = "整体健康";
    report.verdictSubtitle = "未发现降智迹象。";
    report.checkedAt = time.now();
    for (DiagnosticSeverity s : severities)
      report.items.push_back(item(s, DiagnosticEvidence::normal));
    return report;
  }
};

TEST_F(HeroCardTest, RingOutlineAndChips) {
  using S = DiagnosticSeverity;
  using L = DiagnosticVerdictLevel;
  struct Case {
    int score;
    L level;
    std::vector<S> items;
    double fraction;
    // The danger and warning chips are expected to light up only when their counts are above zero;
    // the pass chip keeps its colour even at zero.
    const char* counts[3];  // danger, warning, pass chips
    bool dangerLit, warningLit;
  };
  // The ring fraction is score / 100 clamped to 0..1: 64 gives 0.64, 130 gives 1.0 and -5 gives
  // 0.0. The pass chip counts pass items only, so the two info items of the 92 case give a pass
  // count of 0.
  const Case cases[] = {
      {100,
       L::healthy,
       {S::pass, S::pass, S::info},
       1.0,
       {"异常 0", "风险 0", "通过 2"},
       false,
       false},
      {0,
       L::degraded,
       {S::danger, S::danger, S::warning},
       0.0,
       {"异常 2", "风险 1", "通过 0"},
       true,
       true},
      {64, L::mild, {S::warning, S::pass}, 0.64, {"异常 0", "风险 1", "通过 1"}, false, true},
      {92, L::healthy, {S::info, S::info}, 0.92, {"异常 0", "风险 0", "通过 0"}, false, false},
      {130, L::healthy, {}, 1.0, {"异常 0", "风险 0", "通过 0"}, false, false},
      {-5, L::degraded, {S::danger}, 0.0, {"异常 1", "风险 0", "通过 0"}, true, false},
  };
  for (bool dark : {true, false}) {
    const Theme t = theme(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (dark ? "dark " : "light ") << c.score);
      DiagnosisHeroCard card;
      // No probe, not busy: only the report drives the card here.
      card.setInput({reportWith(c.score, c.level, c.items), std::nullopt, false, t});
      const QColor verdict = DiagnosisStyle::verdictColor(c.level, t);
      EXPECT_DOUBLE_EQ(card.ring()->fraction(), c.fraction);
      EXPECT_EQ(card.ring()->arcColor(), verdict);
      EXPECT_EQ(card.ring()->trackColor(), t.trackBg());
      // The label shows the score as it is.
      EXPECT_EQ(textOf(card.ring(), "score"), QString::number(c.score));
      EXPECT_EQ(find<TextLabel>(card.ring(), "score")->color(), verdict);
      EXPECT_EQ(textOf(card.ring(), "unit"), QStringLiteral("分"));
      // The verdict-coloured outline is 0.25 opaque for a healthy report and 0.48 for any other
      // level.
      EXPECT_EQ(card.look().outline, withOpacity(verdict, c.level == L::healthy ? 0.25 : 0.48));
      EXPECT_DOUBLE_EQ(card.look().outlineWidth, 1.2);
      EXPECT_EQ(card.look().shadow, t.shadow());
      EXPECT_EQ(textOf(&card, "dangerChip"), QString::fromUtf8(c.counts[0]));
      EXPECT_EQ(textOf(&card, "warningChip"), QString::fromUtf8(c.counts[1]));
      EXPECT_EQ(textOf(&card, "passChip"), QString::fromUtf8(c.counts[2]));
      EXPECT_EQ(find<TextLabel>(&card, "dangerChip")->color(),
                c.dangerLit ? t.danger() : t.textMuted());
      EXPECT_EQ(find<TextLabel>(&card, "warningChip")->color(),
                c.warningLit ? t.warning() : t.textMuted());
      EXPECT_EQ(find<TextLabel>(&card, "passChip")->color(), t.safe());
      EXPECT_EQ(find<PillLabel>(&card, "passChip")->fill(),
                withOpacity(t.safe(), dark ? 0.18 : 0.12));
      EXPECT_EQ(textOf(&card, "title"), QStringLiteral("整体健康"));
      EXPECT_EQ(textOf(&card, "subtitle"), QStringLiteral("未发现降智迹象。"));
      // The time chip uses the same formatter as the panel header on the report's check time,
      // which is why the zone is fixed.
      EXPECT_EQ(textOf(&card, "time"), PanelHeader::timeOfDay(time.now()));
    }
  }
}

TEST_F(HeroCardTest, TheScoreStandsInsideTheRingClearOfItsStroke) {
  // "100" closes the ring: its glyphs must not touch the stroke.
  for (int score : {100, 64, 7, -5}) {
    SCOPED_TRACE(score);
    DiagnosisHeroCard card;
    card.setInput({reportWith(score, DiagnosticVerdictLevel::healthy, {}), std::nullopt, false, theme(true)});
    ScoreRing* ring = card.ring();
    // The ring is a square of ScoreRing::side, so its centre is half the side on both axes.
    const QPointF centre(ScoreRing::side / 2.0, ScoreRing::side / 2.0);
    const double inner = ScoreRing::innerRadius();

    // Geometry: the number's glyph box (not its line box) lies inside the inner edge, centred.
    const QRectF box = ring->scoreGlyphBox();
    ASSERT_FALSE(box.isEmpty());
    // Every corner of the glyph box stays at least half a pixel inside the inner radius; for a box
    // inside a circle the corners are the points farthest out.
    for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
      EXPECT_LT(std::hypot(corner.x() - centre.x(), corner.y() - centre.y()), inner - 0.5);
    }
    // Centred within a pixel on both axes.
    EXPECT_NEAR(box.center().x(), centre.x(), 1.0);
    EXPECT_NEAR(box.center().y(), centre.y(), 1.0);
    // The label as drawn: its glyphs are where the box says.
    auto* number = find<TextLabel>(ring, "score");
    const QFontMetricsF metrics(number->font());
    // tightBoundingRect is relative to the baseline origin, so shifting it by the label's top-left
    // plus the ascent places the drawn glyphs in ring coordinates.
    const QRectF drawn = metrics.tightBoundingRect(number->text())
                             .translated(QPointF(number->geometry().topLeft()) + QPointF(0, metrics.ascent()));
    // The reported glyph box must match what the label actually draws to within a hundredth of a
    // pixel.
    EXPECT_NEAR(drawn.center().x(), box.center().x(), 0.01);
    EXPECT_NEAR(drawn.center().y(), box.center().y(), 0.01);

    // Pixels: just inside the stroke a thin band stays empty, so nothing drawn crosses it.
    QImage image(ring->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren includes the score label in the rendering, so its glyphs are tested along with
    // the ring.
    ring->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // Pixel centres are offset by half a pixel. The tested band runs from 2.0 to 0.8 px inside
        // the inner edge, and alpha above 48 counts as ink, so the stroke's faint anti-aliased
        // fringe is tolerated.
        const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
        if (d > inner - 2.0 && d < inner - 0.8 && qAlpha(image.pixel(x, y)) > 48) ++inked;
      }
    }
    EXPECT_EQ(inked, 0);
    // For the closed ring the rendering is also saved, four times enlarged, under the test output
    // directory, which is created if needed.
    if (score == 100) {
      const QString dir = QStringLiteral(METERLY_TEST_OUTPUT_DIR) + QStringLiteral("/panel");
      QDir().mkpath(dir);
      image.scaled(image.size() * 4).save(dir + QStringLiteral("/score-ring-100.png"));
    }
  }
}

TEST_F(HeroCardTest, ReRunIsBusyWhileTheVendorIsDiagnosed) {
  const Theme t = theme(true);
  DiagnosisHeroCard card;
  int reruns = 0;
  QObject::connect(&card, &DiagnosisHeroCard::rerunClicked, [&] { ++reruns; });
  // Not busy, busy, not busy again: only the two idle passes should deliver a click.
  for (bool busy : {false, true, false}) {
    card.setInput({reportWith(80, DiagnosticVerdictLevel::healthy, {}), std::nullopt, busy, t});
    HoverButton* rerun = card.rerunButton();
    EXPECT_EQ(textOf(rerun, "text"), busy ? QStringLiteral("体检中…") : QStringLiteral("重新体检"));
    EXPECT_EQ(find<Spinner>(rerun, "spinner") != nullptr, busy);
    EXPECT_EQ(find<SymbolIcon>(rerun, "icon") != nullptr, !busy);
    EXPECT_EQ(rerun->isEnabled(), !busy);
    // The blue fill and white text hold in both states, so a busy button looks the same apart from
    // its text and spinner.
    EXPECT_EQ(rerun->currentLook().fill, QColor(37, 99, 235));
    EXPECT_EQ(find<TextLabel>(rerun, "text")->color(), QColor(255, 255, 255));
    rerun->click();  // ignored while busy
  }
  EXPECT_EQ(reruns, 2);
}

TEST_F(HeroCardTest, CopyPutsTheReportTextOnTheClipboardWithOneRestartableFeedback) {
  const Theme t = theme(false);
  const DiagnosticReport report =
      diagnosisReport(Vendor::claude, ReportQuality::degraded, time.now());
  const LiveProbeResult probe = probeResult(Vendor::claude, ProbeOutcome::failed, time.now());
  DiagnosisHeroCard card;
  card.setInput({report, probe, true, t});  // a copy during a re-run copies what is shown
  // Seeding the clipboard with known text means a copy that did nothing cannot pass.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  EXPECT_EQ(textOf(card.copyButton(), "text"), QStringLiteral("复制诊断单"));
  EXPECT_EQ(iconName(card.copyButton(), "icon"), QStringLiteral("doc.on.doc"));

  card.copyButton()->click();
  // The clipboard holds exactly the report's export text with the shown probe, so the probe block
  // heading checked next must be in it.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), report.exportText(probe));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(
      QStringLiteral("【防傻试金石（手动主动探针）】")));
  EXPECT_TRUE(card.isCopied());
  EXPECT_EQ(textOf(card.copyButton(), "text"), QStringLiteral("已复制"));
  EXPECT_EQ(iconName(card.copyButton(), "icon"), QStringLiteral("checkmark"));
  EXPECT_EQ(find<TextLabel>(card.copyButton(), "text")->color(), t.safe());
  // The button stays enabled while marked copied, so it can be clicked again.
  EXPECT_TRUE(card.copyButton()->isEnabled());

  // A second click 0.3 s later starts the 1.6 s over on the same clock: when the first click's
  // time is up the mark stays, and the clock waits out the rest.
  auto* clock = card.findChild<QTimer*>(QStringLiteral("copiedReset"));
  ASSERT_NE(clock, nullptr);
  time.clock.advance(0.3);
  card.copyButton()->click();
  // The second click reuses the one timer rather than adding another.
  EXPECT_EQ(card.findChildren<QTimer*>(QStringLiteral("copiedReset")).size(), 1);
  EXPECT_TRUE(clock->isActive());
  EXPECT_EQ(clock->interval(), 1600);
  time.clock.advance(1.3);
  // Fires the timer's timeout by name instead of waiting. Only 1.3 s have passed since the second
  // click, so the card stays copied and rearms for the remaining 1.6 − 1.3 = 0.3 s, i.e. 300 ms.
  QMetaObject::invokeMethod(clock, "timeout");
  EXPECT_TRUE(card.isCopied());
  EXPECT_TRUE(clock->isActive());
  EXPECT_EQ(clock->interval(), 300);

  // When it runs out the button reads as before.
  time.clock.advance(0.3);
  // Now 1.6 s have passed since the last click, so the mark is cleared and the text colour goes
  // back to primary.
  QMetaObject::invokeMethod(clock, "timeout");
  EXPECT_FALSE(card.isCopied());
  EXPECT_EQ(textOf(card.copyButton(), "text"), QStringLiteral("复制诊断单"));
  EXPECT_EQ(find<TextLabel>(card.copyButton(), "text")->color(), t.textPrimary());

  // Without a probe the text has no probe block.
  card.setInput({report, std::nullopt, false, t});
  card.copyButton()->click();
  // Passing nullptr asks the export for the variant without the probe block.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), report.exportText(nullptr));
  // Clearing the mark by hand also stops the timer.
  card.resetCopied();
  EXPECT_FALSE(clock->isActive());
}

// One state of the live probe card, as StatesFromIdleThroughRunningToEachResult checks it.
struct LiveProbeCase {
  const char* what;
  std::optional<ProbeOutcome> result;
  bool running;
  LiveProbeCard::State state;
  const char* button;
  const char* buttonIcon;
};

// The parts shown in every state: the accent, the title line and the button, which is clicked.
void expectProbeCardChrome(LiveProbeCard& card, const LiveProbeCardInput& input,
                           const LiveProbeCase& c, const Theme& t) {
  // The counter is local and the lambda captures it by reference, so the connection is dropped at
  // the end before the counter goes out of scope.
  int clicks = 0;
  const auto connection = QObject::connect(&card, &LiveProbeCard::probeClicked, [&] { ++clicks; });
  // With a result the accent follows its status; without one it is the theme's info colour, so a
  // re-run after a failure keeps the failed colour.
  const QColor accent =
      input.result ? LiveProbeCard::statusColor(input.result->status, t) : t.info();
  // The state is computed from the input alone, without the card.
  EXPECT_EQ(LiveProbeCard::state(input), c.state);
  EXPECT_EQ(iconColor(&card, "icon"), accent);
  EXPECT_EQ(card.button()->currentLook().outline, withOpacity(accent, 0.4));
  EXPECT_EQ(card.button()->currentLook().fill, t.quietFill());
  EXPECT_EQ(textOf(&card, "title"), QStringLiteral("防傻试金石（主动实测）"));
  EXPECT_EQ(textOf(&card, "tag"), QStringLiteral("手动触发"));
  EXPECT_EQ(textOf(card.button(), "text"), QString::fromUtf8(c.button));
  EXPECT_EQ(iconName(card.button(), "icon"), QString::fromLatin1(c.buttonIcon));
  // The button is disabled while a probe runs, so the click below emits nothing in that case.
  EXPECT_EQ(card.button()->isEnabled(), !c.running);
  card.button()->click();
  EXPECT_EQ(clicks, c.running ? 0 : 1);
  QObject::disconnect(connection);
}

// The idle text and the running line, when shown.
void expectProbeCardIdleOrRunning(CodeSpanLabel* idle, QWidget* running, Vendor vendor,
                                  const Theme& t) {
  // The idle and running texts both embed the vendor's command-line tool name, and only that name
  // is set as code.
  const QString tool = qs(LiveIQProbe::cliName(vendor));
  // Either part may be null; only the parts the card actually shows are checked.
  if (idle != nullptr) {
    EXPECT_EQ(idle->plainText(),
              QStringLiteral("怀疑被官方静默量化或中转掺水？点击通过本机 ") + tool +
                  QStringLiteral(
                      " 现场考一道防背题随机推理题，实测正确率、耗时与思考深度（消耗少量 "
                      "Token，平时绝不自动跑）。"));
    EXPECT_EQ(idle->code(), tool);
    EXPECT_EQ(idle->color(), t.textSecondary());
  }
  if (running != nullptr) {
    auto* text = find<CodeSpanLabel>(running, "runningText");
    EXPECT_EQ(text->plainText(),
              QStringLiteral("正在现场出题并调用 ") + tool + QStringLiteral(" 验算…"));
    EXPECT_EQ(textOf(running, "runningNote"),
              QStringLiteral("动态生成 4 步分支状态追踪题（只读隔离，最多 35 秒）"));
    EXPECT_NE(find<Spinner>(running, "spinner"), nullptr);
  }
}

// The result box: its tint, headline, time, chips, detail and advice.
void expectProbeResultBox(Surface* result, const LiveProbeResult& r, const Theme& t, bool dark) {
  const QColor color = LiveProbeCard::statusColor(r.status, t);
  // The box is raised for exactly the slow, failed and suspicious fast-fail statuses.
  const bool raised = LiveProbeCard::isRaised(r.status);
  EXPECT_EQ(raised, r.status == LiveProbeStatus::slow ||
                        r.status == LiveProbeStatus::failed ||
                        r.status == LiveProbeStatus::suspiciousFastFail);
  // Raised boxes take the status colour at 0.12 (dark) or 0.08 (light) with a 0.38 outline; the
  // rest use the neutral background and hairline.
  EXPECT_EQ(result->look().fill,
            raised ? withOpacity(color, dark ? 0.12 : 0.08) : t.subtleBg());
  EXPECT_EQ(result->look().outline, raised ? withOpacity(color, 0.38) : t.hairline());
  EXPECT_EQ(iconName(result, "statusIcon"), LiveProbeCard::statusIcon(r.status));
  EXPECT_EQ(iconColor(result, "statusIcon"), color);
  EXPECT_EQ(textOf(result, "headline"), qs(r.headline));
  EXPECT_EQ(textOf(result, "elapsed"), DiagnosisStyle::elapsedText(r.elapsedMs));
  EXPECT_EQ(find<TextLabel>(result, "elapsed")->color(), color);
  EXPECT_EQ(textOf(result, "detail"), qs(r.detail));
  EXPECT_EQ(textOf(result, "expectedChip"), QStringLiteral("期望 %1").arg(r.expectedAnswer));
  // The actual answer is optional, so a missing answer compares unequal and is shown as wrong, in
  // the danger colour.
  const bool right = r.actualAnswer == r.expectedAnswer;
  EXPECT_EQ(textOf(result, "answerChip"),
            QStringLiteral("实答 ") +
                (r.actualAnswer ? QString::number(*r.actualAnswer) : QStringLiteral("无")));
  EXPECT_EQ(find<TextLabel>(result, "answerChip")->color(), right ? t.safe() : t.danger());
  // The third chip prefers the thinking-token count over the reported model: zero tokens are shown
  // in the warning colour, other counts in info. With neither, no chip exists.
  auto* third = find<TextLabel>(result, "thirdChip");
  if (r.thinkingTokens) {
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text(), QStringLiteral("思考 %1 tok").arg(*r.thinkingTokens));
    EXPECT_EQ(third->color(), *r.thinkingTokens != 0 ? t.info() : t.warning());
  } else if (r.reportedModel) {
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text(), qs(*r.reportedModel));
    EXPECT_EQ(third->color(), t.info());
  } else {
    EXPECT_EQ(third, nullptr);
  }
  // Advice that is absent or empty leaves no advice line, as with check rows.
  const bool hasAdvice = r.advice && !r.advice->empty();
  EXPECT_EQ(find(result, "adviceLine") != nullptr, hasAdvice);
  if (hasAdvice) {
    EXPECT_EQ(textOf(result, "advice"), qs(*r.advice));
  }
}

TEST(LiveProbeCardTest, StatesFromIdleThroughRunningToEachResult) {
  PanelTime time{"2026-03-14T12:00:00Z"};
  // Once a result exists the button icon becomes the re-run arrow and keeps it during a re-run;
  // with no result it keeps the play icon even while running.
  const LiveProbeCase cases[] = {
      {"idle", std::nullopt, false, LiveProbeCard::State::idle, "现场考它一题（防傻试金石）",
       "play.fill"},
      {"first run", std::nullopt, true, LiveProbeCard::State::running, "实测中…", "play.fill"},
      {"passed", ProbeOutcome::passed, false, LiveProbeCard::State::result, "换一道新题重测",
       "arrow.clockwise"},
      {"slow", ProbeOutcome::slow, false, LiveProbeCard::State::result, "换一道新题重测",
       "arrow.clockwise"},
      {"fast fail", ProbeOutcome::suspiciousFastFail, false, LiveProbeCard::State::result,
       "换一道新题重测", "arrow.clockwise"},
      {"failed", ProbeOutcome::failed, false, LiveProbeCard::State::result, "换一道新题重测",
       "arrow.clockwise"},
      {"not installed", ProbeOutcome::notInstalled, false, LiveProbeCard::State::result,
       "换一道新题重测", "arrow.clockwise"},
      {"error", ProbeOutcome::error, false, LiveProbeCard::State::result, "换一道新题重测",
       "arrow.clockwise"},
      {"re-run after a failure", ProbeOutcome::failed, true, LiveProbeCard::State::running,
       "实测中…", "arrow.clockwise"},
  };
  for (bool dark : {true, false}) {
    const Theme t = theme(dark);
    // Every vendor is covered, since the idle and running texts name each vendor's tool.
    for (Vendor vendor : allCases<Vendor>()) {
      for (const LiveProbeCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (dark ? "dark " : "light ") << rawString(vendor) << " " << c.what);
        // A result is attached only for the cases that name an outcome.
        LiveProbeCardInput input{vendor, std::nullopt, c.running, t};
        if (c.result) input.result = probeResult(vendor, *c.result, time.now());
        LiveProbeCard card;
        card.setInput(input);
        layOut(&card);
        expectProbeCardChrome(card, input, c, t);

        auto* idle = find<CodeSpanLabel>(&card, "idleText");
        auto* running = find(&card, "running");
        auto* result = find<Surface>(&card, "result");
        // Exactly one of the idle text, the running line and the result box exists for each state.
        EXPECT_EQ(idle != nullptr, c.state == LiveProbeCard::State::idle);
        EXPECT_EQ(running != nullptr, c.state == LiveProbeCard::State::running);
        EXPECT_EQ(result != nullptr, c.state == LiveProbeCard::State::result);
        expectProbeCardIdleOrRunning(idle, running, vendor, t);
        if (result != nullptr) expectProbeResultBox(result, *input.result, t, dark);
      }
    }
  }
}

TEST(LiveProbeCardTest, TheResultsTextsAreShownAsTheyAre) {
  PanelTime time{"2026-03-14T12:00:00Z"};
  LiveProbeResult result = probeResult(Vendor::gpt, ProbeOutcome::passed, time.now());
  ASSERT_TRUE(result.detail.find('`') != std::string::npos);  // " · 返回模型 `gpt-5-codex`"
  result.headline = "<b>试金石</b> **通过**";
  // Dropping the token count makes the third chip fall back to the reported model.
  result.thinkingTokens.reset();
  LiveProbeCard card;
  card.setInput({Vendor::gpt, result, false, theme(true)});
  EXPECT_EQ(textOf(&card, "headline"), QStringLiteral("<b>试金石</b> **通过**"));
  EXPECT_EQ(textOf(&card, "detail"), qs(result.detail));
  EXPECT_EQ(textOf(&card, "thirdChip"), QStringLiteral("gpt-5-codex"));
  // Every shown text label must be plain text, not just the three checked above.
  for (TextLabel* label : findShown<TextLabel>(&card))
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(CodeSpanLabelTest, OnlyTheCodeWordTakesTheCodeFaceAndNothingIsReadAsMarkup) {
  CodeSpanLabel label(panelFont(11));
  // Text before the code, the code itself and text after it, all carrying HTML-special characters.
  label.setParts(QStringLiteral("a <b>x</b> & "), QStringLiteral("co<de>&"),
                 QStringLiteral(" 'z\""));
  EXPECT_EQ(label.plainText(), QStringLiteral("a <b>x</b> & co<de>& 'z\""));
  // The label renders rich text, but every part is escaped: the only span is the code one and the
  // tag in the first part becomes entities.
  EXPECT_EQ(label.textFormat(), Qt::RichText);
  EXPECT_EQ(label.text().count(QStringLiteral("<span")), 1);
  EXPECT_TRUE(label.text().contains(QStringLiteral("a &lt;b&gt;x&lt;/b&gt; &amp; ")));
  EXPECT_TRUE(label.text().contains(QStringLiteral(">co&lt;de&gt;&amp;</span>")));
  EXPECT_EQ(label.textInteractionFlags(), Qt::NoTextInteraction);
}

// Same fixed zone, site and clock as the hero card tests.
class DiagnosticsViewTest : public HeroCardTest {};

TEST_F(DiagnosticsViewTest, LoadingLayoutThenTheReport) {
  const Theme t = theme(true);
  DiagnosticsView view;
  // No report yet and a run in progress: only the loading card is built.
  view.setInput({Vendor::claude, std::nullopt, true, std::nullopt, false, t});
  layOut(&view);
  ASSERT_NE(find(&view, "loadingCard"), nullptr);
  // None of the report's parts exist while loading.
  for (const char* part : {"heroCard", "probeCard", "footnote", "category-network"}) {
    EXPECT_EQ(find(&view, part), nullptr) << part;
  }
  EXPECT_EQ(textOf(view.loadingCard(), "title"), QStringLiteral("正在为 Claude 做全面降智体检…"));
  EXPECT_EQ(textOf(view.loadingCard(), "note"),
            QStringLiteral("正在探测出口 IP 纯净度、核验本地模型与中转配置、分析近 7 "
                           "天会话日志及官方子组件状态（0 Token 消耗）"));
  EXPECT_NE(find<Spinner>(view.loadingCard(), "spinner"), nullptr);
  EXPECT_EQ(view.loadingCard()->look().fill, t.cardBg());
  EXPECT_EQ(view.loadingCard()->look().outline, t.hairline());
  // The loading card has a fully transparent shadow, unlike the category cards.
  EXPECT_EQ(view.loadingCard()->look().shadow.alpha(), 0);

  const DiagnosticReport report =
      diagnosisReport(Vendor::claude, ReportQuality::degraded, time.now());
  // The same view receives the finished report; the loading card is removed, not just hidden.
  view.setInput({Vendor::claude, report, false, std::nullopt, false, t});
  EXPECT_EQ(find(&view, "loadingCard"), nullptr);
  EXPECT_NE(find(&view, "heroCard"), nullptr);
  EXPECT_NE(find(&view, "probeCard"), nullptr);
  EXPECT_EQ(textOf(&view, "footnote"),
            QStringLiteral("常规体检纯本地只读 0 "
                           "Token；「防傻试金石」仅手动点击才运行。复制诊断单自动隐藏 IP 末段。"));
  EXPECT_EQ(find<TextLabel>(&view, "footnote")->color(), t.textMuted());
  // One card per category, holding that category's items in report order.
  for (DiagnosticCategory category : allCases<DiagnosticCategory>()) {
    std::vector<std::string> expected;
    for (const auto& i : report.items) {
      if (i.category == category) expected.push_back(i.id);
    }
    DiagnosisCategoryCard* card = view.categoryCard(category);
    // A card is looked up for every category even without items; it is shown only when it has
    // items.
    EXPECT_EQ(isShownIn(card, &view), !expected.empty()) << rawString(category);
    std::vector<std::string> shown;
    for (CheckItemRow* row : card->rows()) shown.push_back(row->item().id);
    EXPECT_EQ(shown, expected) << rawString(category);
  }
}

// A report with no items still shows the hero card, the probe card and the footnote.
TEST_F(DiagnosticsViewTest, CategoriesWithoutItemsLeaveNoCard) {
  DiagnosticReport report;
  report.vendor = Vendor::gpt;
  report.verdictTitle = "整体健康";
  report.checkedAt = time.now();
  DiagnosticsView view;
  view.setInput({Vendor::gpt, report, false, std::nullopt, false, theme(false)});
  for (DiagnosticCategory category : allCases<DiagnosticCategory>()) {
    EXPECT_FALSE(isShownIn(view.categoryCard(category), &view)) << rawString(category);
  }
  EXPECT_NE(find(&view, "heroCard"), nullptr);
  EXPECT_NE(find(&view, "probeCard"), nullptr);
  EXPECT_NE(find(&view, "footnote"), nullptr);

  // Items of one category that are not adjacent still share its card, in their order.
  report.items = {item(DiagnosticSeverity::pass, DiagnosticEvidence::normal, {},
                       DiagnosticCategory::service, "svc.a"),
                  item(DiagnosticSeverity::pass, DiagnosticEvidence::normal, {},
                       DiagnosticCategory::network, "net.b"),
                  item(DiagnosticSeverity::danger, DiagnosticEvidence::normal, {},
                       DiagnosticCategory::service, "svc.c")};
  // The same view is reused with items that interleave two categories.
  view.setInput({Vendor::gpt, report, false, std::nullopt, false, theme(false)});
  std::vector<std::string> service;
  for (CheckItemRow* row : view.categoryCard(DiagnosticCategory::service)->rows())
    service.push_back(row->item().id);
  // The two service items share one card even though a network item lies between them.
  EXPECT_EQ(service, (std::vector<std::string>{"svc.a", "svc.c"}));
  EXPECT_FALSE(isShownIn(view.categoryCard(DiagnosticCategory::config), &view));
}

TEST_F(DiagnosticsViewTest, ARefreshOfTheSameStateDestroysNothing) {
  const DiagnosticReport report = diagnosisReport(Vendor::gpt, ReportQuality::healthy, time.now());
  DiagnosticsView view;
  view.setInput({Vendor::gpt, report, false, std::nullopt, false, theme(true)});
  // Counts every descendant object to catch widgets rebuilt on a refresh.
  const int before = static_cast<int>(view.findChildren<QObject*>().size());
  // QPointer becomes null if the hero card is deleted, so its identity can be checked after the
  // refreshes.
  QPointer<QWidget> hero = view.heroCard();
  for (int i = 0; i < 5; ++i) {
    // Five inputs with the same report that flip the two flags and the theme.
    view.setInput({Vendor::gpt, report, i % 2 == 0, std::nullopt, i % 2 == 1, theme(i % 2 == 0)});
  }
  // The same number of children and the same hero card: the view updates its widgets in place.
  EXPECT_EQ(static_cast<int>(view.findChildren<QObject*>().size()), before);
  EXPECT_EQ(hero.data(), view.heroCard());
}

}  // namespace
}  // namespace meterly::test
