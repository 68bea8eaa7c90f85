/*
 * Checks the panel's usage card: which named rows it shows for each snapshot, the plan tag, the
 * two hero tiles, the token footer, the single banner it picks, and the texts, links and signals
 * of those banners and buttons. Most checks call CoreUsageCard's static helpers on hand-built
 * ProviderSnapshot values. Others build a whole card from a UsageCardInput made by cardFor and
 * look up its child widgets by object name, so the rendered widgets must agree with those helpers.
 * Tests that depend on time pin the clock with PanelTime and the zone with ScopedTimeZone, so
 * countdowns and clock times are fixed. Button tests read opened links and reported actions back
 * from LinkSpy.
 */
#include <gtest/gtest.h>

#include <QTextLayout>

#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "app/views/CardBanners.h"
#include "app/views/CoreUsageCard.h"
#include "app/views/CreditsPlusButton.h"
#include "app/views/KpiHero.h"
#include "app/views/QuotaRow.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/SymbolIcon.h"
#include "core/alerts/UsageAlertEngine.h"
#include "core/logs/LocalLogSummaries.h"
#include "providers/Providers.h"
#include "providers/codex/CodexProvider.h"
#include "support/ScopedTimeZone.h"

namespace meterly::test {
namespace {

// Shared instant for the tests. In the CST-8 zone that some tests set, 04:00 UTC is 12:00 local,
// so a reset one hour later reads 13:00 and one at 2h5m reads 14:05.
constexpr const char* kNow = "2025-03-14T04:00:00Z";

// Dark unless asked. Only LowQuotaBannerTexts uses the light theme, and there the expected colours
// come from that same light Theme.
Theme theme(bool dark = true) {
  Theme t;
  t.isDark = dark;
  return t;
}

// Both shop links are set so banner and plus-button tests can compare against card.renewURL and
// card.creditsURL. The accent comes from the theme's vendor accent, so the hover test can compare
// against input.accent. Alerts default to none and the vendor defaults to gpt.
UsageCardInput cardFor(std::optional<ProviderSnapshot> snapshot, ProviderKind kind,
                       std::vector<ActiveWindowAlert> alerts = {}, Vendor vendor = Vendor::gpt) {
  UsageCardInput card;
  card.vendor = vendor;
  card.kind = kind;
  card.snapshot = std::move(snapshot);
  card.activeAlerts = std::move(alerts);
  card.theme = theme();
  card.accent = card.theme.vendorAccent(vendor);
  card.creditsURL = "https://shop.example/credits.html";
  card.renewURL = "https://shop.example/";
  return card;
}

// The title goes through ShownText::clean, as outside text does. resetsAt defaults to none, which
// leaves the reset part out of a low-quota subtitle (compare the two subtitles in
// LowQuotaBannerTexts).
ActiveWindowAlert alert(std::string title, UsageAlertSeverity severity, double remaining,
                        int threshold, std::optional<Date> resetsAt = {}) {
  ActiveWindowAlert a;
  a.windowTitle = ShownText::clean(title);
  a.severity = severity;
  a.remainingPercent = remaining;
  a.thresholdPercent = threshold;
  a.resetsAt = resetsAt;
  return a;
}

// The kinds of rows a card shows, in order, by their names.
std::vector<std::string> rowsOf(const CoreUsageCard& card) {
  // Only direct children are walked, so widgets nested inside a row, such as a quota row's pill,
  // never appear. Hidden or unnamed widgets are skipped, so a row that exists but is hidden counts
  // as absent.
  std::vector<std::string> names;
  for (QObject* child : card.children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr || widget->isHidden() || widget->objectName().isEmpty()) continue;
    names.push_back(widget->objectName().toStdString());
  }
  return names;
}

// A tag exists only when the headline starts, leading blanks aside, with "套餐：" (the text after it
// up to " · ") or with "本月（UTC）" (giving "按量"). The prefix appearing later gives no tag. "套餐："
// alone gives an empty but present tag.
TEST(UsageCardTest, PlanTagComesFromTheHeadline) {
  struct Case {
    std::optional<std::string> headline;
    std::optional<std::string> tag;
  };
  const Case cases[] = {
      {"套餐：Plus · dev@example.com", "Plus"},
      {"  套餐：Pro 500 · x", "Pro 500"},
      {"套餐：", ""},
      {"本月（UTC）", "按量"},
      {" 本月（UTC） · 组织 Acme", "按量"},
      {"Plus", std::nullopt},
      {"账号 · 套餐：Plus", std::nullopt},
      {"·", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Case has no name, so the headline is streamed to tell failures apart.
    EXPECT_EQ(CoreUsageCard::shortPlanTag(c.headline), c.tag) << c.headline.value_or("<none>");
  }
}

TEST(UsageCardTest, RowsFollowTheSnapshot) {
  PanelTime time(kNow);
  const Date now = time.now();
  // Today's tokens but no windows: the expected rows are the hero and token footer, with no quota
  // rows.
  ProviderSnapshot withTokensOnly;
  withTokensOnly.kind = ProviderKind::claude;
  withTokensOnly.todayTokens = tally(10, 5);

  // failed() gives an error snapshot with a message. Forcing its state back to ok shows that the
  // message still becomes a callout, and that an ok state also keeps the hero.
  ProviderSnapshot errorOk = failed(ProviderKind::codex, SnapshotState::error, "超时", now);
  errorOk.state = SnapshotState::ok;

  struct Case {
    const char* what;
    std::optional<ProviderSnapshot> snapshot;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"no snapshot", std::nullopt, {"loading"}},
      {"error without data",
       failed(ProviderKind::codex, SnapshotState::error, "请求失败", now),
       {"callout"}},
      {"ok with a message and nothing else", errorOk, {"callout", "hero"}},
      {"tokens without windows", withTokensOnly, {"hero", "tokenFooter"}},
      {"full", fullCodex(now), {"hero", "quotaRows", "tokenFooter"}},
  };
  for (const Case& c : cases) {
    // Every card is built with the codex kind, so the title is the same even when there is no
    // snapshot at all.
    CoreUsageCard card(cardFor(c.snapshot, ProviderKind::codex));
    std::vector<std::string> rows = rowsOf(card);
    // The header row and the (empty, hidden) banner slot are always there.
    std::erase_if(rows, [](const std::string& r) { return r == "bannerSlot"; });
    EXPECT_EQ(rows, c.rows) << c.what;
    EXPECT_EQ(textOf(&card, "title"), QStringLiteral("ChatGPT / Codex 订阅")) << c.what;
    // The tag widget must exist exactly when shortPlanTag yields a value, so an empty-string tag
    // still counts. A missing snapshot means no tag.
    EXPECT_EQ(find(&card, "planTag") != nullptr,
              c.snapshot && CoreUsageCard::shortPlanTag(c.snapshot->headline).has_value())
        << c.what;
  }
}

// The callout's icon and colours follow the snapshot state: ok warns, notConfigured informs with
// secondary text, error uses danger for both icon and text.
TEST(UsageCardTest, CalloutIsStyledByState) {
  const Theme t = theme();
  struct Case {
    SnapshotState state;
    const char* icon;
    QColor color;
    QColor text;
  };
  const Case cases[] = {
      {SnapshotState::ok, "exclamationmark.triangle.fill", t.warning(), t.warning()},
      {SnapshotState::notConfigured, "info.circle.fill", t.info(), t.textSecondary()},
      {SnapshotState::error, "xmark.octagon.fill", t.danger(), t.danger()},
  };
  for (const Case& c : cases) {
    // The same message is used in every case, so only the state changes the look; the zero Date()
    // stands for the update time, which plays no part here.
    CoreUsageCard card(cardFor(failed(ProviderKind::claude, c.state, "消息", Date()),
                               ProviderKind::claude));
    QWidget* callout = find(&card, "callout");
    ASSERT_NE(callout, nullptr);
    EXPECT_EQ(find<SymbolIcon>(callout, "icon")->name(), QString::fromLatin1(c.icon));
    EXPECT_EQ(find<SymbolIcon>(callout, "icon")->color(), c.color);
    EXPECT_EQ(find<TextLabel>(callout, "text")->color(), c.text);
    EXPECT_EQ(find<TextLabel>(callout, "text")->text(), QStringLiteral("消息"));
  }
}

// Alerts reach quota rows by window title, and when several share a title the highest severity
// wins.
TEST(UsageCardTest, QuotaRowsTakeTheHighestAlertOfTheirTitle) {
  PanelTime time(kNow);
  ProviderSnapshot s = fullCodex(time.now());
  // A second window titled like an existing one, so two rows must take the same alert.
  s.windows.push_back(window("每周", 10));  // a second window of the same title
  const std::vector<ActiveWindowAlert> alerts = {
      alert("每周", UsageAlertSeverity::warning, 15, 20),
      alert("每周", UsageAlertSeverity::critical, 8, 10),
      alert("不存在的窗口", UsageAlertSeverity::exhausted, 0, 0),
  };
  // critical outranks warning for one title. An alert whose title matches no window is ignored,
  // and a title with no alert gives none.
  EXPECT_EQ(CoreUsageCard::severityFor("每周", alerts), UsageAlertSeverity::critical);
  EXPECT_EQ(CoreUsageCard::severityFor("5 小时窗口", alerts), UsageAlertSeverity::none);

  CoreUsageCard card(cardFor(s, ProviderKind::codex, alerts));
  const QList<QuotaRow*> rows = findShown<QuotaRow>(&card);
  // Three rows: the two from fullCodex plus the added one.
  ASSERT_EQ(rows.size(), 3);
  const Theme t = theme();
  // The first row has no matching alert, so its pill is coloured by its remaining share (62). Both
  // "每周" rows take the critical alert's danger colour.
  EXPECT_EQ(find<PillLabel>(rows[0], "pill")->color(), t.remainingColor(62));
  EXPECT_EQ(find<PillLabel>(rows[1], "pill")->color(), t.danger());
  EXPECT_EQ(find<PillLabel>(rows[2], "pill")->color(), t.danger());
}

// A title as its label draws it: what a one-line label shows at its width; a wrapping label's
// whole text where its height holds every line of it.
QString drawnText(const TextLabel* label) {
  // A one-line label may elide, so what it shows at its width, ellipsis included, is what is
  // drawn.
  if (label->isOneLine()) return label->shownText();
  // A wrapping label shorter than the height its text needs at its width cuts lines off. The
  // marker makes any comparison with a real title fail visibly.
  if (label->height() < label->heightForWidth(label->width()))
    return QStringLiteral("<lines cut off>");
  return label->text();
}

// Whether the letters of `part` (blanks aside) stand from left to right in their order where
// `label` lays out its text, taken line by line: what a reader of the panel sees of them.
bool readsInOrder(const TextLabel* label, const QString& part) {
  // Only the first occurrence of part is checked. An absent part counts as not in order.
  const QString text = label->text();
  const int at = static_cast<int>(text.indexOf(part));
  if (at < 0) return false;
  // The layout copies the label's direction, font and wrap mode, so line breaks and bidirectional
  // reordering match what the label draws.
  QTextOption option;
  option.setTextDirection(label->layoutDirection());
  option.setWrapMode(label->isOneLine() ? QTextOption::NoWrap
                                        : QTextOption::WrapAtWordBoundaryOrAnywhere);
  QTextLayout layout(text, label->font());
  layout.setTextOption(option);
  layout.beginLayout();
  // Each line takes the label's content width, and the loop stops once createLine runs out of
  // text.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(label->contentsRect().width());
  }
  layout.endLayout();
  // previous holds the x-centre of the last checked letter. A change of line resets the
  // comparison, since positions on different lines can't be ordered left to right.
  int previousLine = -1;
  qreal previous = 0;
  for (int i = at; i < at + part.size(); ++i) {
    if (text[i].isSpace()) continue;
    const QTextLine line = layout.lineForTextPosition(i);
    int leading = i;
    int trailing = i;
    // The centre of a letter's cell is the mean of its leading and trailing cursor x. In a
    // right-to-left run leading lies to the right, so the mean works either way: leading 40 and
    // trailing 30 give 35.
    const qreal centre = (line.cursorToX(&leading, QTextLine::Leading) +
                          line.cursorToX(&trailing, QTextLine::Trailing)) /
                         2;
    // On one line each letter must sit strictly right of the one before. A letter at or left of it
    // means the run was drawn reversed.
    if (line.lineNumber() == previousLine && centre <= previous) return false;
    previousLine = line.lineNumber();
    previous = centre;
  }
  return true;
}

// Two add-on limits of one name, the second one alerted ("剩 7%"), in a card at the panel's width,
// made as a Codex answer becomes them: the rows' titles as drawn tell the windows apart (the alert
// icon and the pill leave the second too little room on one line), and a name in a right-to-left
// script leaves our " · 5 小时窗口" in reading order in the row and in the alert banner.
TEST(UsageCardTest, WindowsOfOneNameAreToldApartAsDrawn) {
  PanelTime time(kNow);
  const Date now = time.now();
  // One entry of additional_rate_limits as parseWham reads it: a named limit whose primary window
  // lasts 18000 s (5 hours), which the row titles "5 小时窗口".
  const auto addOn = [](const std::string& name, double used) {
    return Json{{"limit_name", name},
                {"rate_limit",
                 {{"primary_window", {{"used_percent", used}, {"limit_window_seconds", 18000}}}}}};
  };
  // Once with a left-to-right name and once with a right-to-left one, which is where bidirectional
  // reordering could move the appended text.
  for (const std::string name : {"GPT-5.1-Codex-Mini", "מגבלת מודל מהיר"}) {
    // The same name twice, at 20% and 93% used. The second leaves 7%, enough for an alert.
    const Json answer = {{"additional_rate_limits", {addOn(name, 20), addOn(name, 93)}}};
    // The windows reach the card as Providers::guarded leaves them after parseWham, not as
    // hand-built windows.
    const ProviderSnapshot snapshot = Providers::guarded(ProviderKind::codex, [&] {
      ProviderSnapshot s;
      s.kind = ProviderKind::codex;
      s.updatedAt = now;
      s.windows = CodexProvider::parseWham(answer, now).windows;
      return s;
    });
    // The real alert engine with the theme's alert config decides which window is alerted, so no
    // alert is made by hand.
    const auto alerts = UsageAlertEngine::evaluateActiveAlerts(snapshot, theme().alertConfig, now);
    CoreUsageCard card(cardFor(snapshot, ProviderKind::codex, alerts));
    // The panel width less an inset on each side, the width the card gets in the menu.
    card.setFixedWidth(MenuContentView::panelWidth - 2 * MenuContentView::inset);
    // One image per name, suffixed 1 or 2.
    renderToPng(&card, QStringLiteral("usage-card-windows-of-one-name-%1")
                           .arg(name == "GPT-5.1-Codex-Mini" ? 1 : 2));

    const QList<QuotaRow*> rows = findShown<QuotaRow>(&card);
    ASSERT_EQ(rows.size(), 2) << name;
    ASSERT_NE(find<SymbolIcon>(rows[1], "alertIcon"), nullptr) << name;
    EXPECT_EQ(textOf(rows[1], "pill"), QStringLiteral("剩 7%")) << name;
    const QString first = drawnText(find<TextLabel>(rows[0], "title"));
    const QString second = drawnText(find<TextLabel>(rows[1], "title"));
    // Ellipses and outer blanks are dropped before comparing, so two titles that differ only in
    // where they were cut still count as equal.
    const auto uncut = [](QString text) { return text.remove(QStringLiteral("…")).trimmed(); };
    EXPECT_NE(uncut(first), uncut(second))
        << name << ": " << first.toStdString() << " | " << second.toStdString();
    // The second same-named window carries " (2)", and the drawn title must still end with it, so
    // any elision falls before the suffix.
    EXPECT_TRUE(second.endsWith(QStringLiteral(" · 5 小时窗口 (2)")))
        << name << ": " << second.toStdString();

    // Both rows, not only the alerted one, must keep the appended window name in reading order.
    for (const QuotaRow* row : rows) {
      EXPECT_TRUE(readsInOrder(find<TextLabel>(row, "title"), QStringLiteral("· 5 小时窗口")))
          << name << ": " << textOf(row, "title").toStdString();
    }
    const QList<LowQuotaAlertBanner*> banners = findShown<LowQuotaAlertBanner>(&card);
    ASSERT_EQ(banners.size(), 1) << name;
    const LowQuotaAlertBanner* banner = banners[0];
    EXPECT_TRUE(
        readsInOrder(find<TextLabel>(banner, "subtitle"), QStringLiteral("· 5 小时窗口 (2)")))
        << name << ": " << textOf(banner, "subtitle").toStdString();
  }
}

// The left tile shows remaining quota, month cost or a waiting placeholder; the right tile shows
// the soonest reset or falls back to today's tokens.
TEST(UsageCardTest, HeroTiles) {
  PanelTime time(kNow);
  const Date now = time.now();
  const Theme t = theme();

  // 99.6% used leaves 0.4%, shown as "已用完" while the colour still takes the unrounded 0.4. At
  // 99.4% the 0.6 left shows as "1%".
  ProviderSnapshot nearlyOut;
  nearlyOut.windows = {window("每周", 99.6)};
  EXPECT_EQ(CoreUsageCard::leftTile(nearlyOut, t),
            (KpiTileContent{"剩余额度", "已用完", t.remainingColor(0.4), "每周"}));
  nearlyOut.windows = {window("每周", 99.4)};
  EXPECT_EQ(CoreUsageCard::leftTile(nearlyOut, t).value, QStringLiteral("1%"));

  // With only a month cost, the left tile shows it to two decimals under the UTC billing month.
  // The token subtitle then doesn't repeat it.
  ProviderSnapshot billing;
  billing.monthCostUSD = 1234.5;
  billing.todayTokens = tally(1000, 0);
  EXPECT_EQ(CoreUsageCard::leftTile(billing, t),
            (KpiTileContent{"本月费用", "$1234.50", t.textPrimary(), "UTC 账单月"}));
  EXPECT_FALSE(CoreUsageCard::tokenTileSubtitle(billing).startsWith(QStringLiteral("本月 ")));

  // An empty snapshot waits for sync. In the error state the hero is hidden, but any month cost,
  // even 0, brings it back.
  ProviderSnapshot pending;
  EXPECT_EQ(CoreUsageCard::leftTile(pending, t),
            (KpiTileContent{"剩余额度", "—", t.textMuted(), "等待同步"}));
  pending.state = SnapshotState::error;
  EXPECT_FALSE(CoreUsageCard::showsHero(pending));
  pending.monthCostUSD = 0;
  EXPECT_TRUE(CoreUsageCard::showsHero(pending));

  // The right tile without token data.
  ProviderSnapshot noTokens;
  noTokens.windows = {window("每周", 10, now + 2 * kHour + 5 * kMinute)};
  {
    ScopedTimeZone zone("CST-8");
    const auto right = CoreUsageCard::rightTile(noTokens, ProviderKind::codex, now, t);
    EXPECT_FALSE(right.clickable);
    EXPECT_EQ(right.content,
              (KpiTileContent{"最快重置", "2小时5分", t.info(), "14:05 重置"}));
  }
  // A reset already past no longer counts, so the tile falls back to today's tokens. That tile is
  // clickable for the codex kind, but not for the antigravity kind, whose subtitle says there are
  // no local logs.
  noTokens.windows = {window("每周", 10, now - 1)};
  EXPECT_EQ(CoreUsageCard::rightTile(noTokens, ProviderKind::codex, now, t).content,
            (KpiTileContent{"今日 Token", "—", t.textMuted(), "点击查看历史统计"}));
  EXPECT_TRUE(CoreUsageCard::rightTile(noTokens, ProviderKind::codex, now, t).clickable);
  EXPECT_EQ(CoreUsageCard::rightTile(noTokens, ProviderKind::antigravity, now, t).content,
            (KpiTileContent{"今日 Token", "—", t.textMuted(), "暂无本地日志"}));
  EXPECT_FALSE(CoreUsageCard::rightTile(noTokens, ProviderKind::antigravity, now, t).clickable);
}

TEST(UsageCardTest, TokenTileSubtitle) {
  // Builds a snapshot with 100 tokens today and the given request count. Optionally it adds a
  // window, so the left tile shows quota, and a 1.5M-token "近 7 天" period.
  const auto snap = [](std::optional<double> month, bool window, std::optional<double> today,
                       bool period, std::int64_t requests) {
    ProviderSnapshot s;
    if (window) s.windows = {meterly::test::window("每周", 30)};
    s.monthCostUSD = month;
    s.todayEstimatedCostUSD = today;
    s.todayTokens = tally(100, 0, 0, 0, requests);
    if (period) {
      s.periodTokensLabel = ShownText::literal("近 7 天");
      s.periodTokens = tally(1500000, 0);
    }
    return s;
  };
  struct Case {
    ProviderSnapshot snapshot;
    const char* subtitle;
  };
  // The month cost leads only when a window takes the left tile. Next come the period tokens, then
  // the request count, then "本机日志". A month cost without a window falls through to "本机日志".
  const Case cases[] = {
      {snap(1234.5, true, 2.0, true, 3), "本月 $1234.50"},
      {snap(std::nullopt, false, 0, true, 3), "近 7 天 1.50M"},
      {snap(std::nullopt, false, 0, false, 3), "3 次请求"},
      {snap(std::nullopt, false, 0, false, 0), "本机日志"},
      {snap(12.0, false, std::nullopt, false, 0), "本机日志"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CoreUsageCard::tokenTileSubtitle(c.snapshot), QString::fromUtf8(c.subtitle));
  }
  // A period label without period tokens is ignored, so the request count shows.
  ProviderSnapshot labelOnly = snap(std::nullopt, false, 0, false, 2);
  labelOnly.periodTokensLabel = ShownText::literal("近 7 天");
  EXPECT_EQ(CoreUsageCard::tokenTileSubtitle(labelOnly), QStringLiteral("2 次请求"));
  // An estimated cost for today prefixes "预估 ", shortened to "估 " when the period part follows
  // after " · ".
  ProviderSnapshot costed = snap(std::nullopt, false, 2.5, false, 2);
  EXPECT_TRUE(CoreUsageCard::tokenTileSubtitle(costed).startsWith(QStringLiteral("预估 ")));
  costed.periodTokensLabel = ShownText::literal("近 7 天");
  costed.periodTokens = tally(1500000, 0);
  EXPECT_TRUE(CoreUsageCard::tokenTileSubtitle(costed).startsWith(QStringLiteral("估 ")));
  EXPECT_TRUE(CoreUsageCard::tokenTileSubtitle(costed).endsWith(QStringLiteral(" · 近 7 天 1.50M")));
}

// Two resets, 10 minutes and 5 hours away. After 11 minutes the first has passed. The next tick
// moves to the second, 5h − 11m = 4h49m, due at 09:00 UTC, which is 17:00 in CST-8.
TEST(UsageCardTest, SoonestResetTileMovesOnWithItsOwnClock) {
  ScopedTimeZone zone("CST-8");
  PanelTime time(kNow);
  ProviderSnapshot s;
  s.kind = ProviderKind::antigravity;
  s.windows = {window("Gemini 3 Pro", 30, time.clock.in(10 * kMinute)),
               window("Gemini 3 Flash", 30, time.clock.in(5 * kHour))};
  CoreUsageCard card(cardFor(s, ProviderKind::antigravity, {}, Vendor::antigravity));
  // value(0) is null when no hero is shown, which the ASSERT then catches.
  auto* hero = findShown<KpiHero>(&card).value(0);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(textOf(hero->rightTile(), "value"), QStringLiteral("10分钟"));
  // Once the first reset has passed, the next tick shows the next one.
  time.clock.advance(11 * kMinute);
  tickAll(&card);
  EXPECT_EQ(textOf(hero->rightTile(), "value"), QStringLiteral("4小时49分"));
  EXPECT_EQ(textOf(hero->rightTile(), "subtitle"), QStringLiteral("17:00 重置"));
}

TEST(UsageCardTest, TokenFooterKeepsWhatTheHeroDoesNotShow) {
  PanelTime time(kNow);
  const Date now = time.now();
  const auto labels = [](const std::vector<Metric>& metrics) {
    std::vector<std::string> out;
    for (const Metric& m : metrics) out.push_back(m.label);
    return out;
  };
  // A row goes by the figure it repeats, whatever its words: the log rows as the log summary
  // makes them, then rows of the other figures under made-up labels.
  LocalUsageSummary local;
  // The log summary makes two rows, today and last 7 days. Their labels are read back rather than
  // written out, so the test doesn't depend on their wording.
  local.today = tally(1, 0);
  local.last7Days = tally(2, 0);
  ProviderSnapshot s;
  s.metrics = LocalLogSummaries::metrics(local);
  ASSERT_EQ(s.metrics.size(), 2u);
  const std::string todayRow = s.metrics[0].label, weekRow = s.metrics[1].label;
  s.metrics.push_back(repeating(MetricFigure::periodTokens, metric("period", "3")));
  s.metrics.push_back(repeating(MetricFigure::monthCost, metric("cost", "$4")));
  s.metrics.push_back(metric("点数余额", "5", true));
  s.metrics.push_back(metric("今日 Token", "6"));  // the words of a repeated row, but no figure
  EXPECT_EQ(labels(CoreUsageCard::keptMetrics(s)),
            (std::vector<std::string>{todayRow, weekRow, "period", "cost", "点数余额", "今日 Token"}));
  // Once the snapshot holds today's tokens, the row repeating them is dropped. Period tokens then
  // drop the week row and the "period" row, and a month cost drops "cost". The credits row and the
  // unmarked "今日 Token" row always stay.
  s.todayTokens = tally(1, 0);
  EXPECT_EQ(labels(CoreUsageCard::keptMetrics(s)),
            (std::vector<std::string>{weekRow, "period", "cost", "点数余额", "今日 Token"}));
  s.periodTokens = tally(2, 0);
  EXPECT_EQ(labels(CoreUsageCard::keptMetrics(s)),
            (std::vector<std::string>{"cost", "点数余额", "今日 Token"}));
  s.monthCostUSD = 4;
  EXPECT_EQ(labels(CoreUsageCard::keptMetrics(s)), (std::vector<std::string>{"点数余额", "今日 Token"}));

  // Entry line.
  ProviderSnapshot tokens;
  // The entry line shows no breakdown for zero tokens and a breakdown for any tokens. Windows with
  // a future reset give a detail link for the claude kind but nothing for the antigravity kind,
  // whose footer is then hidden.
  tokens.todayTokens = tally(0, 0);
  EXPECT_EQ(CoreUsageCard::entryLine(tokens, ProviderKind::codex, now), CoreUsageCard::EntryLine::none);
  tokens.todayTokens = tally(5, 0);
  EXPECT_EQ(CoreUsageCard::entryLine(tokens, ProviderKind::codex, now),
            CoreUsageCard::EntryLine::breakdown);
  ProviderSnapshot resets;
  resets.windows = {window("每周", 10, now + kHour)};
  EXPECT_EQ(CoreUsageCard::entryLine(resets, ProviderKind::claude, now),
            CoreUsageCard::EntryLine::detailLink);
  EXPECT_EQ(CoreUsageCard::entryLine(resets, ProviderKind::antigravity, now),
            CoreUsageCard::EntryLine::none);
  EXPECT_FALSE(TokenSummaryFooter::isShown(resets, ProviderKind::antigravity, now));

  // Rendered: the breakdown line, then the kept metrics; the credits metric has its plus.
  CoreUsageCard card(cardFor(fullCodex(now), ProviderKind::codex));
  QWidget* footer = find(&card, "tokenFooter");
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(textOf(footer, "text"),
            QStringLiteral("今日明细：输入 820.0K · 缓存读 310.0K · 输出 96.0K · 42 次请求"));
  const QList<QWidget*> rows = findShown<QWidget>(footer, QStringLiteral("metric"));
  // fullCodex's footer keeps two metric rows, and only the credits balance carries a plus button.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(textOf(rows[0], "label"), QStringLiteral("点数余额"));
  EXPECT_NE(findShown<CreditsPlusButton>(rows[0]).value(0), nullptr);
  EXPECT_EQ(textOf(rows[1], "label"), QStringLiteral("近 7 天 Token（本机日志）"));
  EXPECT_EQ(findShown<CreditsPlusButton>(rows[1]).value(0), nullptr);
}

// Exhausted alerts never become the low-quota banner: alone, they leave the choice empty. The top
// is the highest remaining alert (critical), and extraCount counts the rest, duplicates included,
// so two warnings give 2.
TEST(UsageCardTest, BannerSlotPicksOneBanner) {
  PanelTime time(kNow);
  const Date now = time.now();
  const auto critical = alert("5 小时窗口", UsageAlertSeverity::critical, 8, 10);
  const auto warning = alert("每周", UsageAlertSeverity::warning, 15, 20);
  const auto exhausted = alert("每日", UsageAlertSeverity::exhausted, 0, 0);

  ProviderSnapshot quiet = fullCodex(now);
  auto choice = CoreUsageCard::chooseBanner(quiet, {exhausted, critical, warning, warning}, now);
  EXPECT_FALSE(choice.action);
  ASSERT_TRUE(choice.top);
  EXPECT_EQ(choice.top->severity, UsageAlertSeverity::critical);
  EXPECT_EQ(choice.extraCount, 2);
  EXPECT_TRUE(CoreUsageCard::chooseBanner(quiet, {exhausted}, now).isEmpty());
  EXPECT_TRUE(CoreUsageCard::chooseBanner(quiet, {}, now).isEmpty());

  // An expired membership with a window at 100% turns the choice into a renew action with no
  // low-quota banner, even though a critical alert is present.
  ProviderSnapshot expired = quiet;
  expired.membershipExpired = true;
  expired.windows[0].usedPercent = 100;
  choice = CoreUsageCard::chooseBanner(expired, {critical}, now);
  EXPECT_EQ(choice.action, QuotaAction::renew);
  EXPECT_FALSE(choice.top);
}

TEST(UsageCardTest, ActionBannerTexts) {
  PanelTime time(kNow);
  const Date now = time.now();
  const UsageCardInput card = cardFor(std::nullopt, ProviderKind::codex);
  const Theme& t = card.theme;
  ProviderSnapshot s = fullCodex(now);

  // A plan of "free" in any letter case titles the renew banner as a Free account.
  for (const char* plan : {"free", "FREE", "Free"}) {
    s.planType = ShownText::clean(plan);
    EXPECT_EQ(CoreUsageCard::actionBannerDetails(QuotaAction::renew, s, card).title,
              QStringLiteral("当前为 Free 账号"));
  }
  s.planType = std::nullopt;
  auto renew = CoreUsageCard::actionBannerDetails(QuotaAction::renew, s, card);
  EXPECT_EQ(renew.title, QStringLiteral("会员已到期"));
  EXPECT_EQ(renew.icon, QStringLiteral("crown.fill"));
  EXPECT_EQ(renew.color, t.danger());
  EXPECT_EQ(renew.primary.title, QStringLiteral("立即续费"));
  EXPECT_EQ(renew.primary.bg, QColor(220, 38, 38));
  EXPECT_EQ(renew.primary.url, card.renewURL);
  EXPECT_FALSE(renew.secondary);

  // For plus, upgrade names the top tier and adds a top-up secondary button on the credits link.
  // For pro_500, top-up says the account is already at the top tier. For plus, top-up speaks of
  // the exhausted window and has no secondary button.
  s.planType = ShownText::literal("plus");
  auto upgrade = CoreUsageCard::actionBannerDetails(QuotaAction::upgrade, s, card);
  EXPECT_EQ(upgrade.subtitle, QStringLiteral("可升级更高会员（最高 Pro 500）或补充额度"));
  EXPECT_EQ(upgrade.primary.bg, t.warningBtnBg());
  EXPECT_EQ(upgrade.primary.fg, QColor(17, 24, 39));
  EXPECT_EQ(upgrade.primary.action, AnalyticsAction::upgrade);
  ASSERT_TRUE(upgrade.secondary);
  EXPECT_EQ(upgrade.secondary->url, card.creditsURL);
  EXPECT_EQ(upgrade.secondary->action, AnalyticsAction::topup);

  s.planType = ShownText::literal("pro_500");
  EXPECT_EQ(CoreUsageCard::actionBannerDetails(QuotaAction::topup, s, card).subtitle,
            QStringLiteral("已是 Pro 500 顶配，可补充额度继续使用"));
  s.planType = ShownText::literal("plus");
  auto topup = CoreUsageCard::actionBannerDetails(QuotaAction::topup, s, card);
  EXPECT_EQ(topup.subtitle, QStringLiteral("当前窗口额度已耗尽，可补充额度继续使用"));
  EXPECT_EQ(topup.primary.url, card.creditsURL);
  EXPECT_FALSE(topup.secondary);
}

TEST(UsageCardTest, LowQuotaBannerTexts) {
  ScopedTimeZone zone("CST-8");
  const Theme t = theme(false);
  const Date now = utc("2025-03-14T04:00:00Z");
  // 12.5% left shows as 13. The subtitle isolates the title between U+2068 and U+2069, then gives
  // the threshold, the countdown, the local reset time 13:00 and the count of other low windows.
  auto details = CoreUsageCard::lowQuotaDetails(
      alert("5 小时窗口", UsageAlertSeverity::critical, 12.5, 10, now + kHour), 2, now, t);
  EXPECT_EQ(details.title, QStringLiteral("额度告急 · 剩 13%"));
  EXPECT_EQ(details.subtitle, QStringLiteral("\u20685 小时窗口\u2069 低于紧急线（10%） · 1小时0分后重置 · 13:00；另有 2 个窗口偏低"));
  EXPECT_EQ(details.color, t.danger());
  EXPECT_EQ(details.symbol, QStringLiteral("bell.badge.fill"));

  details = CoreUsageCard::lowQuotaDetails(alert("每周", UsageAlertSeverity::warning, 0.4, 20), 0, now, t);
  EXPECT_EQ(details.title, QStringLiteral("用量预警 · 剩 0%"));
  EXPECT_EQ(details.subtitle, QStringLiteral("\u2068每周\u2069 低于预警线（20%）"));
  EXPECT_EQ(details.color, t.warning());
  // A remaining share above 100 shows as 100.
  EXPECT_EQ(CoreUsageCard::lowQuotaDetails(alert("每周", UsageAlertSeverity::warning, 140, 20), 0,
                                        now, t)
                .title,
            QStringLiteral("用量预警 · 剩 100%"));

  // A title in a right-to-left script is isolated: the sentence stays left to right.
  details = CoreUsageCard::lowQuotaDetails(alert("חלון שבועי", UsageAlertSeverity::warning, 15, 20),
                                           0, now, t);
  EXPECT_EQ(details.subtitle, QStringLiteral("\u2068חלון שבועי\u2069 低于预警线（20%）"));
  EXPECT_FALSE(details.subtitle.isRightToLeft());
}

TEST(UsageCardTest, ButtonsOpenTheTrackedShopPages) {
  PanelTime time(kNow);
  const Date now = time.now();
  LinkSpy spy;

  // Codex below the top tier at its limit: upgrade and top-up, each with its own action.
  ProviderSnapshot exhausted = fullCodex(now);
  // A plus account at its limit gets the upgrade banner with a top-up secondary button.
  exhausted.limitReached = true;
  CoreUsageCard card(cardFor(exhausted, ProviderKind::codex));
  auto* banner = findShown<ActionBanner>(&card).value(0);
  ASSERT_NE(banner, nullptr);
  // The tooltip shows the bare shop link. A click opens it with tracking parameters whose campaign
  // is the action and whose content is the action plus "_gpt".
  EXPECT_EQ(banner->primaryButton()->toolTip(), QStringLiteral("https://shop.example/"));
  banner->primaryButton()->click();
  banner->secondaryButton()->click();
  ASSERT_EQ(spy.opener.opened.size(), 2u);
  EXPECT_EQ(spy.opener.opened[0],
            "https://shop.example/?utm_source=meterly&utm_medium=linux_app&utm_campaign=upgrade"
            "&utm_content=upgrade_gpt");
  EXPECT_EQ(spy.opener.opened[1],
            "https://shop.example/credits.html?utm_source=meterly&utm_medium=linux_app"
            "&utm_campaign=topup&utm_content=topup_gpt");
  ASSERT_EQ(spy.reporter.ctas.size(), 2u);
  EXPECT_EQ(spy.reporter.ctas[0].action, AnalyticsAction::upgrade);
  // The reported plan is plus, taken from fullCodex, and the reported destination is the exact
  // tracked link opened.
  EXPECT_EQ(spy.reporter.ctas[0].planType, std::optional<std::string>("plus"));
  EXPECT_EQ(spy.reporter.ctas[0].destination, spy.opener.opened[0]);
  EXPECT_EQ(spy.reporter.ctas[1].action, AnalyticsAction::topup);

  // The plus of a credits metric.
  findShown<CreditsPlusButton>(&card).value(0)->click();
  ASSERT_EQ(spy.reporter.ctas.size(), 3u);
  // The plus button reports its own action but opens the credits page under the top-up campaign,
  // with "credits_plus_gpt" as content.
  EXPECT_EQ(spy.reporter.ctas[2].action, AnalyticsAction::creditsPlus);
  EXPECT_EQ(spy.opener.opened[2],
            "https://shop.example/credits.html?utm_source=meterly&utm_medium=linux_app"
            "&utm_campaign=topup&utm_content=credits_plus_gpt");
}

TEST(UsageCardTest, TileFooterAndThresholdButtonsCallTheCard) {
  PanelTime time(kNow);
  const Date now = time.now();
  std::vector<ProviderKind> tokenDetail;
  int alertSettings = 0;
  UsageCardInput input = cardFor(fullCodex(now), ProviderKind::codex,
                                 {alert("每周", UsageAlertSeverity::warning, 15, 20)});
  CoreUsageCard card(input);
  QObject::connect(&card, &CoreUsageCard::openTokenDetail,
                   [&](ProviderKind kind) { tokenDetail.push_back(kind); });
  QObject::connect(&card, &CoreUsageCard::openAlertSettings, [&] { ++alertSettings; });

  // The right tile and the breakdown button both emit openTokenDetail with the card's kind. The
  // left tile's click emits nothing, and the banner's threshold button emits openAlertSettings
  // once.
  auto* tile = find<KpiTile>(&card, "rightTile");
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->isClickable());
  EXPECT_TRUE(tile->pointingHand());
  tile->click();
  find<HoverButton>(&card, "breakdown")->click();
  EXPECT_EQ(tokenDetail, (std::vector<ProviderKind>{ProviderKind::codex, ProviderKind::codex}));
  // The left tile takes no clicks.
  find<KpiTile>(&card, "leftTile")->click();
  EXPECT_EQ(tokenDetail.size(), 2u);
  auto* banner = findShown<LowQuotaAlertBanner>(&card).value(0);
  ASSERT_NE(banner, nullptr);
  banner->thresholdButton()->click();
  EXPECT_EQ(alertSettings, 1);

  // Hover lights the tile in the accent and goes out when the tile is hidden.
  EXPECT_EQ(tile->hintColor(), input.theme.textMuted());
  // Hovering switches the hint to the accent and the outline to the accent at 55% opacity.
  tile->setHovered(true);
  EXPECT_EQ(tile->hintColor(), input.accent);
  EXPECT_EQ(tile->currentLook().outline, withOpacity(input.accent, 0.55));
  // The card is shown first, so hiding the tile takes a visible tile to hidden, and that must
  // clear its hover.
  card.show();
  tile->hide();
  EXPECT_FALSE(tile->isHovered());
  EXPECT_EQ(tile->hintColor(), input.theme.textMuted());
}

}  // namespace
}  // namespace meterly::test
