/*
 * Drives the token detail page of MenuContentView through a StoreFixture. Each fixture test fills
 * the fake event lists or canned snapshots, opens the page for a source, runs the queued store
 * jobs with finishLoads, and then checks the page's cards: their texts, colours, and the chart's
 * selected and hovered buckets. Synthetic mouse events are sent straight to the chart, so hover
 * and clicks go through its own event handling. The standalone tests build TokenBarChart,
 * PeriodSummaryCard and ModelRow alone from hand-made reports to check layout: labels clear of
 * bars, figures never cut, and lines wrapped only between parts. Several tests also write PNG
 * images into the build's output folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QHelpEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "PanelTestSupport.h"
#include "StoreFixture.h"
#include "TokenReportFixtures.h"
#include "app/MenuContentView.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/PanelHeader.h"
#include "app/views/kit/CapsuleBar.h"
#include "app/views/kit/FigureLabel.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/SegmentedControl.h"
#include "app/views/kit/UnitLineLabel.h"
#include "app/views/tokens/ModelsCard.h"
#include "app/views/tokens/PeriodSummaryCard.h"
#include "app/views/tokens/TokenBarChart.h"
#include "app/views/tokens/TokenChartCard.h"
#include "app/views/tokens/TokenDetailPage.h"
#include "core/util/Fmt.h"

namespace meterly::test {
namespace {

// Synthetic pointer events on a widget, at a point in its coordinates.
void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton) {
  // Only a press reports its button as held; a move or a release reports no buttons, as after a
  // real release. The global position is mapped from the widget, so handlers that read either
  // position agree.
  QMouseEvent event(type, at, target->mapToGlobal(at), button,
                    type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(Qt::NoButton),
                    Qt::NoModifier);
  // sendEvent delivers at once, so the widget's state can be checked on the next line without
  // running the event loop.
  QCoreApplication::sendEvent(target, &event);
}
void moveTo(QWidget* target, QPointF at) { mouse(target, QEvent::MouseMove, at); }
// A click is a press and a release at one point; a press and a release over different columns is
// no click, as the bar test shows.
void clickAt(QWidget* target, QPointF at) {
  mouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
  mouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}
void leave(QWidget* target) {
  // A plain Leave event carries no position, as when the pointer exits the widget.
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(target, &event);
}

int countJobs(const std::deque<PendingJob>& jobs, const std::string& prefix) {
  // Counts queued jobs whose label starts with prefix: rfind from position 0 can only match at the
  // start. So "tokenDetail:" also counts a job labelled for the API source.
  return static_cast<int>(std::count_if(jobs.begin(), jobs.end(),
                                        [&](const PendingJob& job) { return job.label.rfind(prefix, 0) == 0; }));
}

class TokenDetailPageTest : public StoreFixture {
 protected:
  // The dark scheme is forced before the store exists, so the panel made later starts in the dark
  // look whatever the desktop uses.
  void SetUp() override {
    DesktopColorScheme::shared().overrideDark(true);
    makeStore();
  }
  void TearDown() override {
    // The panel was built on raw pointers to the fixture's store and settings, so it is released
    // here, before them. The scheme override is then cleared for the next test.
    panel.reset();
    DesktopColorScheme::shared().overrideDark(std::nullopt);
  }

  void publish() {
    // refresh only queues the store's jobs; runAll runs them so the canned snapshots are published
    // before the page is opened.
    store->refresh();
    runAll();
  }

  // The panel shown (offscreen), on the token detail page of `kind`, its load started but not run.
  void open(ProviderKind kind) {
    // There is one panel per test: later opens reuse it, so opening a second source shows it on
    // the same page object.
    if (!panel) {
      panel = std::make_unique<MenuContentView>(store.get(), settings.get());
      panel->show();
    }
    panel->openTokenDetail(kind);
    settle();
  }

  void settle() {
    // Events posted by the open or by a load are delivered first, then the panel is laid out, then
    // anything posted during layout is delivered too, so geometry and texts are final when read.
    deliverPosted();
    relayout(panel.get());
    deliverPosted();
  }

  // Runs the waiting jobs and lets the panel take their results.
  void finishLoads() {
    // open only queues the page's load; until runAll runs it, the page stays on its loading card.
    runAll();
    settle();
  }

  TokenDetailPage* page() const {
    // The cast relies on the tokenDetail page view being a TokenDetailPage.
    return static_cast<TokenDetailPage*>(panel->pageView(PanelPage::tokenDetail));
  }
  TokenBarChart* chart() const { return page()->chartCard()->chart(); }
  // Returns the centre of column index in chart coordinates, which is the point the mouse helpers
  // aim at.
  QPointF column(int index) const { return chart()->columnRect(index).center(); }
  // isVisibleTo the page ignores whether the panel window itself is shown; only the part's own
  // visibility and that of its parents up to the page count.
  bool shown(const QWidget* part) const { return part->isVisibleTo(page()); }

  // The page as the panel draws it, on the panel's background, into a PNG of the build folder.
  void snapshot(const QString& name) {
    QWidget* content = panel->pageContent();
    content->setGraphicsEffect(nullptr);  // the page's fade-in would still be at its start
    relayout(content);
    const int width = content->width();
    // The content is made as tall as its width asks, so the image holds the whole page rather than
    // only what the panel's height would show.
    content->resize(width, content->hasHeightForWidth() ? content->heightForWidth(width)
                                                        : content->sizeHint().height());
    const QString dir = QStringLiteral(METERLY_TEST_OUTPUT_DIR) + QStringLiteral("/panel");
    QDir().mkpath(dir);
    // The image is twice the logical size with a device pixel ratio of 2: a 300 by 600 page
    // renders into 600 by 1200 pixels, as on a high-density screen.
    QImage image(content->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // The panel's background is painted first, so translucent parts blend as they do in the panel.
    image.fill(panel->theme().panelBg());
    content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    ASSERT_TRUE(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    // The page drew itself: not every pixel is the panel's background.
    const QRgb background = panel->theme().panelBg().rgba();
    bool drawn = false;
    // Scans row by row, stopping at the first row that has a pixel differing from the background.
    for (int y = 0; y < image.height() && !drawn; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      drawn = std::any_of(line, line + image.width(), [&](QRgb pixel) { return pixel != background; });
    }
    EXPECT_TRUE(drawn) << name.toStdString() << " is the background only";
  }

  PanelTime time{"2026-03-14T12:00:00Z"};
  std::unique_ptr<MenuContentView> panel;
};

// Opening queues exactly one token detail job and shows only the loading card. Once the job runs,
// the report's cards replace it and the period is chosen from the data.
TEST_F(TokenDetailPageTest, OpensWithTheLoadingCardAndFillsInWhenTheReportComes) {
  codexEvents = codexMonth(clock.now);
  open(ProviderKind::codex);
  EXPECT_EQ(panel->page(), PanelPage::tokenDetail);
  ASSERT_TRUE(shown(page()->loadingCard()));
  EXPECT_TRUE(showsText(page()->loadingCard(), QStringLiteral("正在统计近 30 天 Token 用量…")));
  EXPECT_TRUE(showsText(page()->loadingCard(),
                        QStringLiteral("按模型聚合输入 / 缓存 / 输出 Token 并折算官方 API 费用（纯本地只读）")));
  EXPECT_FALSE(shown(page()->summaryCard()));
  EXPECT_FALSE(shown(page()->sourceSwitcher()));  // the GPT tab has one source
  EXPECT_EQ(countJobs(jobs, "tokenDetail:"), 1);

  finishLoads();
  EXPECT_FALSE(shown(page()->loadingCard()));
  for (QWidget* part : {static_cast<QWidget*>(page()->summaryCard()), static_cast<QWidget*>(page()->chartCard()),
                        static_cast<QWidget*>(page()->modelsCard()), static_cast<QWidget*>(page()->footnote())}) {
    EXPECT_TRUE(shown(part));
  }
  EXPECT_EQ(page()->period(), TokenPeriod::day);  // today has records
  EXPECT_FALSE(page()->userPickedPeriod());
  EXPECT_EQ(textOf(page()->summaryCard(), "subtitle"), QStringLiteral("今日 · 分时统计"));
  EXPECT_EQ(textOf(page()->summaryCard(), "sourceLabel"), QStringLiteral("Codex CLI 日志"));
  // The event logs were read once, by that one job.
  EXPECT_EQ(eventLoads.size(), 1u);
}

TEST_F(TokenDetailPageTest, OpensOnThePeriodWithRecords) {
  // Nothing today, the week has records.
  codexEvents = {event(clock.now, 30, "gpt-5", TokenTally{1000, 10, 0, 0, 1})};
  open(ProviderKind::codex);
  finishLoads();
  EXPECT_EQ(page()->period(), TokenPeriod::week);
  EXPECT_EQ(textOf(page()->summaryCard(), "subtitle"), QStringLiteral("近 7 天 · 按日统计"));
}

TEST_F(TokenDetailPageTest, SummaryCardTextsAndColours) {
  codexEvents = codexMonth(clock.now);
  open(ProviderKind::codex);
  finishLoads();
  const Theme t = panel->theme();
  const TokenDetailReport& report = store->tokenDetails().at(ProviderKind::codex);
  PeriodSummaryCard* card = page()->summaryCard();
  QWidget* tokens = find(card, "tokenTile");
  QWidget* cost = find(card, "costTile");
  EXPECT_EQ(textOf(tokens, "title"), QStringLiteral("总 Token"));
  // The token tile shows the total of the day, the period the page opened on.
  EXPECT_EQ(textOf(tokens, "value"), qs(Fmt::tokens(report.day.totalTally.totalTokens())));
  EXPECT_EQ(textOf(tokens, "subtitle"), QStringLiteral("%1 次请求").arg(report.day.totalTally.requests));
  EXPECT_EQ(find<TextLabel>(tokens, "value")->color(), t.textPrimary());
  EXPECT_EQ(textOf(cost, "title"), QStringLiteral("预估费用"));
  EXPECT_EQ(find<TextLabel>(cost, "value")->color(), t.warning());
  EXPECT_TRUE(textOf(cost, "subtitle").endsWith(QStringLiteral(" · API 价")));
  // Input, output, cache read; no cache write in Codex logs; the hit rate.
  EXPECT_EQ(findShown<Surface>(find(card, "composition"), QStringLiteral("item")).size(), 3);
  EXPECT_EQ(textOf(card, "hitRateText"),
            qs(TokenRules::cacheHitText(*TokenRules::cacheHitPercent(report.day.totalTally))));

  // The selected period is outlined in the accent, the others are plain.
  SegmentedControl* selector = card->selector();
  // The selected segment's outline is the vendor accent at 0.45 opacity; an unselected one has a
  // fully transparent outline.
  EXPECT_EQ(selector->segment(0)->currentLook().outline, withOpacity(t.vendorAccent(Vendor::gpt), 0.45));
  EXPECT_EQ(selector->segment(1)->currentLook().outline.alpha(), 0);

  // An empty period: muted figures, no composition.
  codexEvents = {event(clock.now, 20 * 24, "gpt-5", TokenTally{1000, 10, 0, 0, 1})};
  clock.advance(1);
  store->loadTokenDetail(ProviderKind::codex, true);
  finishLoads();
  // This data would open on the month, so the empty day is picked by hand.
  page()->pickPeriod(TokenPeriod::day);
  EXPECT_EQ(textOf(tokens, "value"), QStringLiteral("0"));
  EXPECT_EQ(find<TextLabel>(tokens, "value")->color(), t.textMuted());
  EXPECT_EQ(textOf(tokens, "subtitle"), QStringLiteral("暂无记录"));
  // An empty period shows zero cost in dollars and zero in the converted figure of the subtitle.
  EXPECT_EQ(textOf(cost, "value"), QStringLiteral("$0.00"));
  EXPECT_EQ(find<TextLabel>(cost, "value")->color(), t.textMuted());
  EXPECT_EQ(textOf(cost, "subtitle"), QStringLiteral("≈ ¥0 · API 价"));
  // The composition part is not merely hidden but absent from the card.
  EXPECT_EQ(find(card, "composition"), nullptr);
}

TEST_F(TokenDetailPageTest, PeriodClicksClearTheBarsAndStartNoLoad) {
  codexEvents = codexMonth(clock.now);
  open(ProviderKind::codex);
  finishLoads();
  // A bar is selected and another hovered, so the period switch can be seen clearing both.
  clickAt(chart(), column(9));
  ASSERT_EQ(page()->selectedBucket(), 9);
  moveTo(chart(), column(10));
  ASSERT_EQ(page()->hoveredBucket(), 10);

  HoverButton* month = page()->summaryCard()->selector()->segment(2);
  // A period change needs no load: the page switches among the periods of the report it holds and
  // drops both the selected and the hovered bar.
  month->click();
  settle();
  EXPECT_EQ(page()->period(), TokenPeriod::month);
  EXPECT_TRUE(page()->userPickedPeriod());
  EXPECT_EQ(page()->selectedBucket(), std::nullopt);
  EXPECT_EQ(page()->hoveredBucket(), std::nullopt);
  EXPECT_EQ(countJobs(jobs, "tokenDetail:"), 0);
  // The month has 30 bars.
  EXPECT_EQ(chart()->input().bars.size(), 30u);

  // Clicking the month again still marks it as picked: a new report keeps it, clearing the bars.
  clickAt(chart(), column(29));
  // The month is already shown; clicking it again still sets the picked flag, which keeps the
  // month through the next report.
  month->click();
  EXPECT_TRUE(page()->userPickedPeriod());
  clickAt(chart(), column(28));
  codexEvents.push_back(event(clock.now, 0.1, "gpt-5", TokenTally{5, 5, 0, 0, 1}));
  // A new event 0.1 hours back changes the report, so its arrival clears the selected bar while
  // keeping the picked month.
  store->loadTokenDetail(ProviderKind::codex, true);
  finishLoads();
  EXPECT_EQ(page()->period(), TokenPeriod::month);
  EXPECT_EQ(page()->selectedBucket(), std::nullopt);

  // A report equal to the one shown (a recount that found nothing new) keeps the selection.
  clickAt(chart(), column(28));
  // Nothing changed in the logs, so the reloaded report equals the one shown and column 28 stays
  // selected.
  store->loadTokenDetail(ProviderKind::codex, true);
  finishLoads();
  EXPECT_EQ(page()->selectedBucket(), 28);
}

TEST_F(TokenDetailPageTest, HoverAndClicksOnTheBars) {
  codexEvents = codexMonth(clock.now);
  open(ProviderKind::codex);
  finishLoads();
  page()->pickPeriod(TokenPeriod::week);
  settle();
  const TokenDetailReport& report = store->tokenDetails().at(ProviderKind::codex);
  const auto& buckets = report.week.buckets;
  // The readout strip shows the peak and the active count when no bar is chosen, and otherwise a
  // bucket's label and figures.
  ChartReadoutStrip* strip = page()->chartCard()->readout();
  const Theme t = panel->theme();

  // No bar: the peak and the active days.
  EXPECT_EQ(textOf(strip, "peak").left(3), QStringLiteral("峰值 "));
  EXPECT_EQ(textOf(strip, "activity"),
            QStringLiteral("活跃 %1/7 天").arg(report.week.activeBucketCount));
  // With no bar chosen, the strip has a hairline outline; a selection turns it to the accent at
  // 0.42 opacity.
  EXPECT_EQ(strip->look().outline, t.hairline());

  clickAt(chart(), column(5));
  EXPECT_EQ(page()->selectedBucket(), 5);
  EXPECT_EQ(textOf(strip, "label"), qs(buckets[5].fullLabel));
  EXPECT_EQ(strip->look().outline, withOpacity(t.vendorAccent(Vendor::gpt), 0.42));

  // Hover wins over the selection; the pointer leaving the plot falls back to it.
  moveTo(chart(), column(3));
  EXPECT_EQ(page()->hoveredBucket(), 3);
  EXPECT_EQ(chart()->input().active, 3);
  EXPECT_EQ(textOf(strip, "label"), qs(buckets[3].fullLabel));
  // The value line joins the bucket's token count and its estimated cost with a middle dot.
  EXPECT_EQ(textOf(strip, "value"), qs(Fmt::tokens(buckets[3].tally.totalTokens()) + " · " +
                                       TokenUsageAnalytics::formatUSD(buckets[3].estimatedCostUSD)));
  // Straight from column 3 to column 4.
  moveTo(chart(), column(4));
  EXPECT_EQ(page()->hoveredBucket(), 4);
  // A leave of column 3 that arrives after column 4's enter leaves 4 hovered.
  page()->columnEntered(3);
  page()->columnEntered(4);
  page()->columnLeft(3);
  EXPECT_EQ(page()->hoveredBucket(), 4);
  // A leave of the whole chart clears the hover, and the strip falls back to the selected bucket
  // 5.
  leave(chart());
  EXPECT_EQ(page()->hoveredBucket(), std::nullopt);
  EXPECT_EQ(textOf(strip, "label"), qs(buckets[5].fullLabel));

  // The gap between two columns is no column.
  const QRectF five = chart()->columnRect(5);
  // Three pixels past column 5's right edge is the gap before column 6, which hovers nothing.
  moveTo(chart(), QPointF(five.right() + 3, five.center().y()));
  EXPECT_EQ(page()->hoveredBucket(), std::nullopt);

  // A second click on the selected bar deselects it.
  clickAt(chart(), column(5));
  EXPECT_EQ(page()->selectedBucket(), std::nullopt);
  // A press on one bar and a release on another is no click.
  mouse(chart(), QEvent::MouseButtonPress, column(1), Qt::LeftButton);
  mouse(chart(), QEvent::MouseButtonRelease, column(2), Qt::LeftButton);
  // A press on column 1 and a release on column 2 select neither column.
  EXPECT_EQ(page()->selectedBucket(), std::nullopt);
}

TEST_F(TokenDetailPageTest, BarsStandOnTheBaselineAndStubsStayPlain) {
  // Week data: 1000 tokens an hour ago and a single token three days back; every other day is
  // empty.
  codexEvents = {event(clock.now, 1, "gpt-5", TokenTally{1000, 0, 0, 0, 1}),
                 event(clock.now, 3 * 24, "gpt-5", TokenTally{1, 0, 0, 0, 1})};
  open(ProviderKind::codex);
  finishLoads();
  page()->pickPeriod(TokenPeriod::week);
  settle();
  // Today is the largest bar, 3 days ago 0.1 % of it, the others stubs.
  EXPECT_DOUBLE_EQ(chart()->barRect(6).height(), 100);
  EXPECT_DOUBLE_EQ(chart()->barRect(6).bottom(), TokenRules::plotHeight);
  // At that scale the single token would be 0.1 px tall; it is drawn 3 px tall, taller than the 2
  // px stubs of the empty days, so it stands apart from them.
  EXPECT_DOUBLE_EQ(chart()->barRect(3).height(), 3);
  EXPECT_DOUBLE_EQ(chart()->barRect(0).height(), 2);
  // For a 1000-token peak, the scale labels are the top value and its half.
  EXPECT_EQ(chart()->input().scale, (TokenRules::ScaleLabels{"1.0K", "500"}));
  EXPECT_EQ(chart()->input().axis.labels.back(), (TokenRules::AxisLabel{"今天", true, 6}));

  // A stub can be selected: the readout shows it with zero figures.
  clickAt(chart(), column(0));
  EXPECT_EQ(page()->selectedBucket(), 0);
  // The stub's readout shows zero tokens and zero cost rather than a no-usage note.
  EXPECT_EQ(textOf(page()->chartCard()->readout(), "value"), QStringLiteral("0 · $0.00"));
}

TEST(TokenBarChartTest, NoBarCoversAScaleLabelWhenTodayIsThePeak) {
  // Today (the last bucket) is the peak, so its bar reaches the top label's height at the right
  // end, where the labels stand; a low and a middling bar before it.
  struct Case {
    TokenPeriod period;
    int buckets;
    TokenChartMetric metric;
    std::int64_t peakTokens;
    double peakCost;
  };
  const Case cases[] = {
      {TokenPeriod::day, 24, TokenChartMetric::tokens, 807'800, 3.2},
      {TokenPeriod::week, 7, TokenChartMetric::tokens, 807'800, 3.2},
      {TokenPeriod::month, 30, TokenChartMetric::tokens, 12'345'678, 41.5},
      {TokenPeriod::week, 7, TokenChartMetric::cost, 807'800, 1234.56},
      {TokenPeriod::month, 30, TokenChartMetric::cost, 807'800, 3.2},
  };
  for (bool dark : {true, false}) {
    Theme theme;
    theme.isDark = dark;
    for (const Case& c : cases) {
      const QString name = QStringLiteral("%1-%2-%3").arg(static_cast<int>(c.period)).arg(static_cast<int>(c.metric))
                               .arg(dark ? "dark" : "light");
      SCOPED_TRACE(name.toStdString());
      TokenPeriodReport report = periodWith(c.period, TokenTally{c.peakTokens, 0, 0, 0, 1});
      for (int i = 0; i < c.buckets; ++i) {
        const bool today = i == c.buckets - 1;
        // For a week: buckets 0 and 3 get half the peak, buckets 1, 2, 4 and 5 get none, and
        // bucket 6, today, gets the peak. A bucket's cost is half the peak cost exactly when it
        // has tokens.
        const std::int64_t tokens = today ? c.peakTokens : (i % 3 == 0 ? c.peakTokens / 2 : 0);
        const double cost = today ? c.peakCost : (tokens > 0 ? c.peakCost / 2 : 0);
        // Each bucket splits its tokens and cost between two models, two thirds to one third.
        report.buckets.push_back(bucket(today ? "今天" : std::to_string(i), tokens, cost,
                                        {{0, tokens * 2 / 3, cost * 2 / 3}, {1, tokens / 3, cost / 3}}));
        report.buckets.back().isToday = today;
      }
      report.totalBucketCount = c.buckets;
      TokenBarChart chart;
      chart.setInput(TokenBarChartInput::make(report, c.metric, std::nullopt, Vendor::gpt, theme));
      // At 268 and at 180 px, the two scale labels must stay inside the chart and clear of every
      // bar, the tallest included.
      for (int width : {268, 180}) {
        chart.resize(width, chart.sizeHint().height());
        const std::vector<QRectF> labels = chart.scaleLabelRects();
        ASSERT_EQ(labels.size(), 2u);  // the top and the middle label
        for (const QRectF& label : labels) {
          EXPECT_GE(label.left(), 0);
          EXPECT_LE(label.right(), width);
          // The whole label: its box is as wide as its text.
          for (int i = 0; i < c.buckets; ++i) {
            EXPECT_FALSE(chart.barRect(i).intersects(label)) << "bar " << i << " at width " << width;
          }
        }
      }
      // The peak still reaches barTopInset, so the bars are not shortened to make room for the
      // labels.
      EXPECT_DOUBLE_EQ(chart.barRect(c.buckets - 1).top(), TokenRules::barTopInset);
      chart.resize(268, chart.sizeHint().height());
      QImage image(chart.size() * 2, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(2);
      image.fill(theme.panelBg());
      chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      const QString dir = QStringLiteral(METERLY_TEST_OUTPUT_DIR) + QStringLiteral("/panel");
      QDir().mkpath(dir);
      // The image is written for inspection only; nothing here reads it back.
      image.save(dir + QStringLiteral("/chart-today-peak-") + name + QStringLiteral(".png"));
    }
  }
}

TEST_F(TokenDetailPageTest, MetricSwitchKeepsTheBarsAndReordersTheModels) {
  codexEvents = codexMonth(clock.now);
  // A small model that costs the most.
  codexEvents.push_back(event(clock.now, 1, "gpt-5-pro", TokenTally{20000, 20000, 0, 0, 1}));
  open(ProviderKind::codex);
  finishLoads();
  clickAt(chart(), column(1));
  moveTo(chart(), column(3));
  const std::vector<ModelRow*> byTokens = page()->modelsCard()->rows();
  ASSERT_GE(byTokens.size(), 3u);
  // Records the top row by tokens, to compare with the top row once the metric is cost.
  const QString first = byTokens[0]->modelID();

  SegmentedControl* toggle = page()->chartCard()->metricToggle();
  EXPECT_EQ(find<TextLabel>(toggle->segment(0), "title")->text(), QStringLiteral("Token"));
  // Switching the metric keeps the selected and hovered buckets and starts the chart's animation.
  toggle->segment(1)->click();
  EXPECT_EQ(page()->chartMetric(), TokenChartMetric::cost);
  EXPECT_EQ(page()->selectedBucket(), 1);
  EXPECT_EQ(page()->hoveredBucket(), 3);
  EXPECT_TRUE(chart()->isAnimating());
  EXPECT_EQ(chart()->input().metric, TokenChartMetric::cost);
  // Waits, up to the limit of 2000, for the animation to end before the rows are read.
  EXPECT_TRUE(spinUntil([&] { return !chart()->isAnimating(); }, 2000));

  const std::vector<ModelRow*> byCost = page()->modelsCard()->rows();
  EXPECT_EQ(byCost[0]->modelID(), QStringLiteral("gpt-5-pro"));
  EXPECT_NE(byCost[0]->modelID(), first);
  // The colours follow the model, not the row.
  const TokenDetailReport& report = store->tokenDetails().at(ProviderKind::codex);
  // The page opened on the day, so the model's colour index and cost share come from the day's
  // models. The row's dot takes the colour of that index, not of the row's position.
  const auto pro = std::find_if(report.day.models.begin(), report.day.models.end(),
                                [](const auto& m) { return m.id == "gpt-5-pro"; });
  ASSERT_NE(pro, report.day.models.end());
  EXPECT_EQ(find<Surface>(byCost[0], "dot")->look().fill, panel->theme().modelColor(pro->colorIndex, Vendor::gpt));
  EXPECT_EQ(textOf(byCost[0], "share"), QStringLiteral("%1%").arg(TokenRules::sharePercent(pro->costShare)));
}

TEST_F(TokenDetailPageTest, ModelRows) {
  claudeEvents = claudeMonth(clock.now);
  // A model name carrying markup, so the test can see it shown as text.
  claudeEvents.push_back(event(clock.now, 2, "<b>bold</b>-model", TokenTally{10, 10, 0, 0, 0}));
  settings->set<Setting::selectedVendor>(Vendor::claude);
  open(ProviderKind::claude);
  finishLoads();
  page()->pickPeriod(TokenPeriod::month);
  settle();
  ModelsCard* card = page()->modelsCard();
  const TokenDetailReport& report = store->tokenDetails().at(ProviderKind::claude);
  const std::vector<ModelRow*> rows = card->rows();
  // There is one row per model of the month, and the first row shows the report's first model.
  ASSERT_EQ(rows.size(), report.month.models.size());
  EXPECT_EQ(textOf(card, "badge"), QStringLiteral("共 %1 个").arg(rows.size()));
  const TokenModelBreakdown& top = report.month.models.front();
  EXPECT_EQ(textOf(rows[0], "name"), qs(top.displayName));
  EXPECT_EQ(textOf(rows[0], "counts"), qs(TokenRules::modelCountText(top)));
  EXPECT_EQ(textOf(rows[0], "yuan"), qs(TokenRules::yuanText(top.estimatedCostUSD)));
  EXPECT_EQ(textOf(rows[0], "breakdown"), qs(top.tally.breakdown()));
  // tokenShare is a fraction; the share bar takes it as a percent, so 0.25 shows as 25.
  EXPECT_EQ(find<CapsuleBar>(rows[0], "shareBar")->percent(), top.tokenShare * 100);

  for (ModelRow* row : rows) {
    // The unknown model's tooltip gives a fixed text for an unlabelled model in place of a raw ID.
    if (row->modelID() == "unknown") {
      EXPECT_EQ(row->toolTip(), QStringLiteral("原始模型 ID：未标注模型"));
    }
    if (row->modelID().startsWith("<b>")) {
      // Markup from a log is shown as it stands, in the name and the tooltip.
      EXPECT_EQ(find<TextLabel>(row, "name")->textFormat(), Qt::PlainText);
      // In the tooltip the angle brackets are escaped, so a rich-text tooltip shows them as
      // characters.
      EXPECT_TRUE(row->toolTip().contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;-model")));
    }
  }
}

// A period of buckets with the given labels, each with some tokens; the peak at `peak`. A day's
// buckets are the clock hours given; the last bucket of a week or month is today's.
TokenPeriodReport labelledPeriod(TokenPeriod period, const std::vector<std::string>& labels, std::size_t peak,
                                 const std::vector<int>& clockHours) {
  // Worked: the peak bucket holds 90,000 tokens and any other bucket i holds 1,000 + 100 * i, so
  // bucket 3 holds 1,300 and no two buckets are level. Each bucket's one model has 1,000 tokens,
  // or 90,000 at the peak.
  TokenPeriodReport report;
  report.period = period;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    report.buckets.push_back(bucket(labels[i], i == peak ? 90'000 : 1'000 + 100 * static_cast<std::int64_t>(i), 0.1,
                                    {{0, i == peak ? 90'000 : 1'000, 0.1}}));
    // Only the first clockHours.size() buckets get an hour; the week and the month pass none.
    if (i < clockHours.size()) report.buckets.back().clockHour = clockHours[i];
  }
  // A day has no today marker; a week or a month ends on today.
  if (period != TokenPeriod::day && !report.buckets.empty()) report.buckets.back().isToday = true;
  return report;
}

TEST(TokenBarChartTest, AxisLabelsStandUnderTheirOwnColumns) {
  std::vector<int> clockHours;
  std::vector<std::string> hours;
  for (int h = 0; h < 24; ++h) {
    clockHours.push_back(h);
    hours.push_back(std::to_string(h) + "时");
  }
  // A day whose clock skipped an hour has 23 columns: 12时 is the twelfth, not the thirteenth.
  std::vector<int> shortClock = clockHours;
  // Dropping index 2 removes the third hour from both the clock hours and the labels, leaving 23
  // columns.
  shortClock.erase(shortClock.begin() + 2);
  std::vector<std::string> shortDay = hours;
  shortDay.erase(shortDay.begin() + 2);
  std::vector<std::string> days;
  for (int d = 1; d < 30; ++d) days.push_back("2/" + std::to_string(d));
  days.push_back("今天");
  // The week is the month's last seven labels: six dates and today.
  const std::vector<std::string> week(days.end() - 7, days.end());
  struct Case {
    const char* name;
    TokenPeriod period;
    std::vector<std::string> labels;
    std::vector<int> clockHours;     // of the day's buckets
    std::vector<std::string> shown;  // the axis labels expected, left to right
  };
  const Case cases[] = {
      {"day", TokenPeriod::day, hours, clockHours, {"0时", "6时", "12时", "18时", "23时"}},
      {"day without 2时", TokenPeriod::day, shortDay, shortClock, {"0时", "6时", "12时", "18时", "23时"}},
      {"week", TokenPeriod::week, week, {}, week},
      {"month", TokenPeriod::month, days, {}, {"2/1", "2/8", "2/15", "2/22", "今天"}},
  };
  Theme theme;
  theme.isDark = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The peak at 10时 (or the eleventh column), as in a real morning's use.
    const TokenPeriodReport report = labelledPeriod(c.period, c.labels, 10, c.clockHours);
    for (int width : {266, 200, 400}) {
      SCOPED_TRACE(width);
      TokenBarChart chart;
      chart.setInput(TokenBarChartInput::make(report, TokenChartMetric::tokens, std::nullopt, Vendor::gpt, theme));
      chart.resize(width, chart.sizeHint().height());
      const std::vector<TokenBarChart::AxisLabelBox> boxes = chart.axisLabelBoxes();
      std::vector<std::string> texts;
      for (const auto& box : boxes) {
        texts.push_back(box.text.toStdString());
        // The label's column is found from its text's position in labels, so in the short day the
        // twelve o'clock label maps to index 11.
        const auto column = std::find(c.labels.begin(), c.labels.end(), box.text.toStdString());
        ASSERT_NE(column, c.labels.end()) << box.text.toStdString();
        const QRectF under = chart.columnRect(static_cast<int>(column - c.labels.begin()));
        // The label's centre lies within its column, and the label within the chart.
        EXPECT_GE(box.rect.center().x(), under.left()) << box.text.toStdString();
        EXPECT_LE(box.rect.center().x(), under.right()) << box.text.toStdString();
        EXPECT_GE(box.rect.left(), 0) << box.text.toStdString();
        EXPECT_LE(box.rect.right(), width) << box.text.toStdString();
      }
      // The day shows every sixth hour plus the last, the month every seventh day plus today, and
      // the week all seven, the same at every width.
      EXPECT_EQ(texts, c.shown);
    }
  }
}

TEST(PeriodSummaryCardTest, CompositionBoxesShowTheLongestFormOfTheirCountThatFits) {
  TokenDetailReport report;
  report.sourceLabel = "Claude Code 日志";
  // Billions of tokens across the kinds, so the values need their shorter forms at narrow widths.
  report.day = periodWith(TokenPeriod::day, TokenTally{1'420'000'000, 21'520'000, 2'650'000'000, 382'400'000, 21'232}, 5);
  Theme theme;
  theme.isDark = true;
  PeriodSummaryCard card;
  card.setInput(report, TokenPeriod::day, Vendor::claude, theme);
  card.show();
  bool shortened = false;
  for (int width : {520, 288, 240}) {
    SCOPED_TRACE(width);
    layOut(&card, width);
    relayout(&card);
    const QList<FigureLabel*> values = findShown<FigureLabel>(&card, QStringLiteral("value"));
    ASSERT_EQ(values.size(), 4);
    for (FigureLabel* value : values) {
      // One of the count's own forms, whole; the full one when there is room.
      EXPECT_FALSE(value->isCut()) << value->shownText().toStdString();
      EXPECT_TRUE(value->forms().contains(value->shownText())) << value->shownText().toStdString();
      if (width == 520) {
        EXPECT_EQ(value->shownText(), value->text());
      }
      // The tooltip is read after a ToolTip event has reached the label, as when the pointer rests
      // on it.
      QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), value->mapToGlobal(QPoint(2, 2)));
      QCoreApplication::sendEvent(value, &help);
      // A shorter form names the full one in the tooltip.
      EXPECT_EQ(value->toolTip(), value->shownText() == value->text() ? QString() : value->text());
      // Set once any width shows a shortened form; at 520 the full text is required.
      shortened = shortened || value->shownText() != value->text();
    }
  }
  EXPECT_TRUE(shortened);  // the narrow widths do show a shorter form
}

TEST(ModelRowTest, TheCountLineWrapsBeforeItCutsAFigure) {
  TokenModelBreakdown m = model("acme-coder-70b-instruct", 940'230'000, 1234.5, 2, 123'456);
  m.isFallbackPricing = true;
  Theme theme;
  theme.isDark = false;
  ModelRow row;
  row.setInput(m, TokenChartMetric::tokens, Vendor::gpt, theme);
  // At each width the row is resized to the height that width asks for, so the count line has room
  // to wrap.
  for (int width : {288, 220, 180}) {
    SCOPED_TRACE(width);
    row.resize(width, row.heightForWidth(width));
    relayout(&row);
    auto* counts = find<TextLabel>(&row, "counts");
    ASSERT_NE(counts, nullptr);
    // The count line is the same text at every width: 940,230,000 tokens as 940.23M, the request
    // count unformatted, and a last part added because the pricing is a fallback.
    EXPECT_EQ(counts->text(), QStringLiteral("940.23M Token · 123456 次 · 参考价"));
    EXPECT_FALSE(counts->isCut()) << counts->shownText().toStdString();
  }
}

TEST(ModelRowTest, TheBreakdownWrapsOnlyBetweenItsParts) {
  TokenModelBreakdown m = model("claude-sonnet-4-5", 0, 12.5, 1);
  m.tally = TokenTally{1'234'567, 45'678, 98'765'432, 120'000, 1'342};
  // These are the five parts the breakdown splits into at its middle dots; every line below must
  // hold some of them whole and in this order.
  const QStringList units = qs(m.tally.breakdown()).split(QStringLiteral(" · "));
  ASSERT_EQ(units.size(), 5);  // input, cache read, cache write, output, requests
  Theme theme;
  theme.isDark = true;
  ModelRow row;
  row.setInput(m, TokenChartMetric::tokens, Vendor::claude, theme);
  auto* breakdown = find<UnitLineLabel>(&row, "breakdown");
  ASSERT_NE(breakdown, nullptr);
  EXPECT_EQ(breakdown->text(), qs(m.tally.breakdown()));
  // Rounded up so that the height check below does not fail on a fractional line spacing.
  const int lineSpacing = static_cast<int>(std::ceil(QFontMetricsF(breakdown->font()).lineSpacing()));
  // From one line, through every way of splitting the parts over two, to a squeeze.
  // Laid out as the page lays out its cards: the height that the width asks for.
  const auto layOutAt = [&](int width) {
    ASSERT_TRUE(row.hasHeightForWidth());
    row.resize(width, row.heightForWidth(width));
    relayout(&row);
  };
  // Widths run from 400 down to 155 in steps of 7, 36 layouts in all.
  for (int width = 400; width >= 150; width -= 7) {
    SCOPED_TRACE(width);
    layOutAt(width);
    const QStringList lines = breakdown->lines(breakdown->contentsRect().width());
    ASSERT_GE(lines.size(), 1);
    EXPECT_LE(lines.size(), 2);
    // Every line holds whole parts, in order; only a cut last line may end in an ellipsis.
    qsizetype next = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const bool cut = lines[i].endsWith(QStringLiteral("…"));
      EXPECT_TRUE(!cut || i + 1 == lines.size()) << lines[i].toStdString();
      const QStringList parts = lines[i].split(QStringLiteral(" · "));
      for (qsizetype j = 0; j < parts.size(); ++j) {
        // The ellipsis that ends a cut line is not one of the parts.
        if (cut && j + 1 == parts.size()) break;
        ASSERT_LT(next, units.size()) << lines[i].toStdString();
        EXPECT_EQ(parts[j], units[next]) << lines[i].toStdString();
        ++next;
      }
      if (!cut) continue;
      // A cut line ends with whole parts and the ellipsis as a part of its own.
      EXPECT_EQ(parts.back(), QStringLiteral("…")) << lines[i].toStdString();
      // Parts after a cut line are dropped, so the count is closed out at five.
      next = units.size();
    }
    EXPECT_EQ(next, units.size());
    // The label is as tall as its lines, so none is clipped.
    EXPECT_GE(breakdown->height(), static_cast<int>(lines.size()) * lineSpacing);
  }
  layOutAt(220);
  const QString dir = QStringLiteral(METERLY_TEST_OUTPUT_DIR) + QStringLiteral("/panel");
  QDir().mkpath(dir);
  QImage image(row.size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(theme.panelBg());
  row.render(&image);
  image.save(dir + QStringLiteral("/model-row-breakdown.png"));
}

TEST_F(TokenDetailPageTest, EmptyDayLinksToTheMonthAndKeepsTheBar) {
  // A single event 20 days back: the day and the week are empty, so the page opens on the month.
  codexEvents = {event(clock.now, 20 * 24, "gpt-5", TokenTally{1000, 10, 0, 0, 1})};
  open(ProviderKind::codex);
  finishLoads();
  EXPECT_EQ(page()->period(), TokenPeriod::month);
  page()->pickPeriod(TokenPeriod::day);
  // Bucket 13 of the empty day is selected before switching.
  clickAt(chart(), column(13));
  ModelsCard* card = page()->modelsCard();
  EXPECT_EQ(textOf(card, "emptyText"), QStringLiteral("该周期内暂无模型调用记录。"));
  EXPECT_EQ(textOf(card, "badge"), QStringLiteral("0 个"));
  ASSERT_NE(find(card, "monthLink"), nullptr);
  EXPECT_TRUE(showsText(card->monthLink(), QStringLiteral("切换「月」查看近 30 天记录 →")));
  // The link picks the month as the user would, so the picked flag is set, and the link goes away
  // once the month with its records is shown.
  card->monthLink()->click();
  EXPECT_EQ(page()->period(), TokenPeriod::month);
  EXPECT_TRUE(page()->userPickedPeriod());
  EXPECT_EQ(page()->selectedBucket(), 13);  // the same position of the month
  EXPECT_EQ(find(card, "monthLink"), nullptr);
  // There is one row, since the month holds the single model.
  EXPECT_EQ(card->rows().size(), 1u);
}

// A source with no event logs set: its models card shows a note of its own instead of the month
// link, and the page opens on the week.
TEST_F(TokenDetailPageTest, AntigravityShowsItsNote) {
  settings->set<Setting::selectedVendor>(Vendor::antigravity);
  open(ProviderKind::antigravity);
  finishLoads();
  ModelsCard* card = page()->modelsCard();
  EXPECT_EQ(textOf(card, "emptyText"),
            QStringLiteral("Antigravity 目前仅提供各模型组剩余额度百分比，暂未开放逐轮 Token 与费用日志。"));
  EXPECT_EQ(find(card, "monthLink"), nullptr);
  EXPECT_EQ(textOf(card, "badge"), QStringLiteral("0 个"));
  EXPECT_EQ(page()->period(), TokenPeriod::week);
  EXPECT_EQ(textOf(page()->chartCard()->readout(), "noUsage"),
            QStringLiteral("该周期暂无用量，悬停或点击柱子查看明细"));
}

TEST_F(TokenDetailPageTest, ClaudeTabSwitchesBetweenLogsAndTheAdminAPI) {
  claudeEvents = claudeMonth(clock.now);
  ProviderSnapshot api;
  api.kind = ProviderKind::anthropicAPI;
  api.state = SnapshotState::error;
  // The API source is in error, not unconfigured, and the switcher still shows; only the
  // notConfigured state set further down hides it.
  cannedSnapshots[ProviderKind::anthropicAPI] = api;
  cannedSnapshots[ProviderKind::claude] = fullClaude(clock.now);
  settings->set<Setting::selectedVendor>(Vendor::claude);
  publish();
  open(ProviderKind::claude);
  finishLoads();
  SegmentedControl* switcher = page()->sourceSwitcher();
  ASSERT_TRUE(shown(switcher));
  EXPECT_EQ(findShown<HoverButton>(switcher).size(), 2);
  EXPECT_EQ(find<TextLabel>(find(switcher, "claude"), "title")->text(), QStringLiteral("Claude Code 日志"));
  EXPECT_EQ(find<TextLabel>(find(switcher, "anthropicAPI"), "title")->text(), QStringLiteral("Anthropic API"));
  // Segments are matched by the ProviderKind's integer value.
  EXPECT_EQ(switcher->selected(), static_cast<int>(ProviderKind::claude));

  page()->pickPeriod(TokenPeriod::month);
  clickAt(chart(), column(4));
  ASSERT_EQ(page()->selectedBucket(), 4);

  // To the API: one load, the loading card, the bars and the picked period forgotten.
  find<HoverButton>(switcher, "anthropicAPI")->click();
  settle();
  EXPECT_EQ(panel->tokenDetailSource(), ProviderKind::anthropicAPI);
  EXPECT_EQ(page()->source(), ProviderKind::anthropicAPI);
  EXPECT_EQ(page()->selectedBucket(), std::nullopt);
  EXPECT_FALSE(page()->userPickedPeriod());
  EXPECT_TRUE(shown(page()->loadingCard()));
  EXPECT_EQ(countJobs(jobs, "tokenDetail:"), 1);
  // The one job is the API source's, not a second load of the logs.
  EXPECT_EQ(countJobs(jobs, "tokenDetail:anthropicAPI"), 1);
  finishLoads();
  EXPECT_FALSE(shown(page()->loadingCard()));
  EXPECT_EQ(textOf(page()->modelsCard(), "emptyText"), QStringLiteral("请先在设置中配置 Anthropic Admin API Key 并刷新数据。"));
  EXPECT_EQ(page()->period(), TokenPeriod::week);  // the empty report of an unconfigured key

  // Back to the logs, whose report is held: the default period at once, no load.
  find<HoverButton>(switcher, "claude")->click();
  settle();
  // The store still holds the logs' report, so returning queues no job and the default period
  // comes back at once.
  EXPECT_EQ(countJobs(jobs, "tokenDetail:"), 0);
  EXPECT_EQ(page()->period(), TokenPeriod::day);
  EXPECT_FALSE(shown(page()->loadingCard()));

  // The API source not configured: no switcher.
  api.state = SnapshotState::notConfigured;
  cannedSnapshots[ProviderKind::anthropicAPI] = api;
  // Publishing the changed snapshot is enough to hide the switcher while the page is shown.
  publish();
  settle();
  EXPECT_FALSE(shown(page()->sourceSwitcher()));
}

TEST_F(TokenDetailPageTest, AdminAPIDayShowsTheNoticeOnly) {
  ProviderSnapshot api = fullAnthropicAPI(clock.now);
  api.tokenDetail = adminReport(clock.now);
  cannedSnapshots[ProviderKind::anthropicAPI] = api;
  settings->set<Setting::selectedVendor>(Vendor::claude);
  publish();
  open(ProviderKind::anthropicAPI);
  finishLoads();
  // The bill comes by whole days, so the page opens on the week.
  EXPECT_EQ(page()->period(), TokenPeriod::week);
  EXPECT_EQ(textOf(page()->summaryCard(), "sourceLabel"), QStringLiteral("Anthropic API 账单"));
  QWidget* cost = find(page()->summaryCard(), "costTile");
  EXPECT_EQ(textOf(cost, "title"), QStringLiteral("官方账单"));
  EXPECT_TRUE(textOf(cost, "subtitle").endsWith(QStringLiteral(" · 实际")));
  // The footnote text comes from the week's report, the period the page is on.
  EXPECT_EQ(page()->footnote()->text(), qs(TokenRules::footnote(api.tokenDetail->week)));
  EXPECT_TRUE(page()->footnote()->text().startsWith(QStringLiteral("总费用取自 Anthropic Admin API 官方账单")));

  // Segment 0 is the day.
  page()->summaryCard()->selector()->segment(0)->click();
  settle();
  TokenChartCard* card = page()->chartCard();
  EXPECT_EQ(textOf(card, "notice"),
            QStringLiteral("Anthropic Admin API 按自然日返回账单，请切换「周」或「月」查看每日柱状图。"));
  // On the day, neither the readout nor the chart exists; the notice takes their place under the
  // card's title.
  EXPECT_EQ(find(card, "readout"), nullptr);
  EXPECT_EQ(find(card, "chart"), nullptr);
  EXPECT_TRUE(showsText(card, QStringLiteral("柱状图统计")));
}

TEST_F(TokenDetailPageTest, ASourceOpenedWhileThePageIsShownTakesItsPlaceAtOnce) {
  codexEvents = codexMonth(clock.now);
  claudeEvents = claudeMonth(clock.now);
  open(ProviderKind::codex);
  finishLoads();
  open(ProviderKind::claude);
  finishLoads();
  EXPECT_EQ(textOf(page()->summaryCard(), "sourceLabel"), QStringLiteral("Claude Code 日志"));
  // Both reports are held now: no load, and no store signal to wait for.
  open(ProviderKind::codex);
  EXPECT_EQ(countJobs(jobs, "tokenDetail:"), 0);
  EXPECT_EQ(page()->source(), ProviderKind::codex);
  EXPECT_EQ(textOf(page()->summaryCard(), "sourceLabel"), QStringLiteral("Codex CLI 日志"));
}

TEST_F(TokenDetailPageTest, LeavingThePageLetsItsReportGoAndReturningStartsOver) {
  codexEvents = codexMonth(clock.now);
  open(ProviderKind::codex);
  finishLoads();
  page()->pickPeriod(TokenPeriod::month);
  page()->pickMetric(TokenChartMetric::cost);
  EXPECT_TRUE(page()->holdsReport());
  // The header's back button leaves the page, and the page drops its report while the store keeps
  // it.
  panel->header()->backButton()->click();
  settle();
  EXPECT_EQ(panel->page(), PanelPage::main);
  EXPECT_FALSE(page()->holdsReport());

  // The store still has it: the page opens at once, on its default period and metric.
  open(ProviderKind::codex);
  EXPECT_EQ(countJobs(jobs, "tokenDetail:"), 0);
  EXPECT_TRUE(page()->holdsReport());
  // Period and metric start over at their defaults; what was picked before leaving is forgotten.
  EXPECT_EQ(page()->period(), TokenPeriod::day);
  EXPECT_EQ(page()->chartMetric(), TokenChartMetric::tokens);
}

TEST_F(TokenDetailPageTest, LongFiguresAreNeverCut) {
  // A heavy user's month: hundreds of millions of tokens an hour, thousands of requests.
  const auto heavy = [&](const char* first, const char* second) {
    std::vector<UsageEvent> events;
    // Four hours of today's heavy use, each followed by a second model 0.2 hours later, then one
    // heavy hour on each of the 29 days before.
    for (double h : {11.2, 10.5, 9.1, 3.0}) {
      events.push_back(event(clock.now, h, first, TokenTally{315'120'000, 4'180'000, 564'130'000, 88'600'000, 4'321}));
      events.push_back(event(clock.now, h + 0.2, second, TokenTally{40'000'000, 1'200'000, 99'000'000, 7'000'000, 987}));
    }
    for (int day = 1; day < 30; ++day) {
      events.push_back(event(clock.now, day * 24.0 + 1, first, TokenTally{215'000'000, 3'000'000, 940'200'000, 60'000'000, 2'345}));
    }
    // A model without a published price: its count line ends with " · 参考价".
    events.push_back(event(clock.now, 1.5, "acme-coder-70b-instruct", TokenTally{312'000'000, 9'000'000, 0, 0, 123'456}));
    return events;
  };
  codexEvents = heavy("gpt-5-codex", "gpt-5.1-codex-max");
  claudeEvents = heavy("claude-opus-4-5-20251101", "claude-sonnet-4-5-20250929");
  cannedSnapshots[ProviderKind::claude] = fullClaude(clock.now);
  cannedSnapshots[ProviderKind::codex] = fullCodex(clock.now);
  publish();
  // Each source is opened after its vendor is selected, then every period is checked with every
  // metric.
  for (const auto& [vendor, kind] : {std::pair{Vendor::gpt, ProviderKind::codex}, std::pair{Vendor::claude, ProviderKind::claude}}) {
    settings->set<Setting::selectedVendor>(vendor);
    open(kind);
    finishLoads();
    for (TokenPeriod period : allCases<TokenPeriod>()) {
      for (TokenChartMetric metric : allCases<TokenChartMetric>()) {
        SCOPED_TRACE(rawString(vendor) + " " + rawString(period) + " " + rawString(metric));
        page()->pickPeriod(period);
        page()->pickMetric(metric);
        settle();
        EXPECT_EQ(cutFigures(page()), std::vector<std::string>{});
        // The readout of the tallest column: its long label, top model and figures.
        int tallest = 0;
        for (int i = 0; i < static_cast<int>(chart()->input().bars.size()); ++i) {
          if (chart()->barRect(i).height() > chart()->barRect(tallest).height()) tallest = i;
        }
        // Hovering the tallest column fills the readout with its longest label and figures.
        moveTo(chart(), column(tallest));
        settle();
        EXPECT_EQ(cutFigures(page()), std::vector<std::string>{});
        if (metric == TokenChartMetric::tokens) {
          // Snapshots wait for the metric switch's animation to end, so the bars are drawn at
          // their final heights.
          ASSERT_TRUE(spinUntil([&] { return !chart()->isAnimating(); }, 2000));
          snapshot(QStringLiteral("token-long-%1-%2").arg(qs(rawValue(vendor)), qs(rawValue(period))));
        }
        leave(chart());
      }
    }
  }
}

TEST_F(TokenDetailPageTest, RendersEveryStateInBothSchemes) {
  codexEvents = codexMonth(clock.now);
  ProviderSnapshot api = fullAnthropicAPI(clock.now);
  api.tokenDetail = adminReport(clock.now);
  cannedSnapshots[ProviderKind::anthropicAPI] = api;
  cannedSnapshots[ProviderKind::claude] = fullClaude(clock.now);
  cannedSnapshots[ProviderKind::codex] = fullCodex(clock.now);
  for (bool dark : {true, false}) {
    // A new store each time, so that the page opens with its loading card again.
    panel.reset();
    makeStore();
    publish();
    // The scheme is forced after the new store is made and published; the theme check below
    // confirms the panel took it.
    DesktopColorScheme::shared().overrideDark(dark);
    const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    SCOPED_TRACE(scheme.toStdString());
    settings->set<Setting::selectedVendor>(Vendor::gpt);
    open(ProviderKind::codex);
    EXPECT_EQ(panel->theme().isDark, dark);
    // The new store holds no report yet, so the loading card is captured first.
    ASSERT_TRUE(shown(page()->loadingCard()));
    EXPECT_FALSE(shown(page()->summaryCard()));
    snapshot(QStringLiteral("token-loading-") + scheme);
    finishLoads();
    EXPECT_FALSE(shown(page()->loadingCard()));
    const TokenDetailReport& report = store->tokenDetails().at(ProviderKind::codex);
    for (TokenPeriod period : allCases<TokenPeriod>()) {
      SCOPED_TRACE(rawString(period));
      page()->pickPeriod(period);
      settle();
      // The period's figures, a bar per bucket and a row per model.
      const TokenPeriodReport& shownPeriod = TokenRules::periodReport(report, period);
      EXPECT_EQ(textOf(page()->summaryCard(), "subtitle"), qs(TokenRules::periodSubtitle(period)));
      EXPECT_EQ(textOf(find(page()->summaryCard(), "tokenTile"), "value"),
                qs(Fmt::tokens(shownPeriod.totalTally.totalTokens())));
      EXPECT_EQ(chart()->input().bars.size(), shownPeriod.buckets.size());
      EXPECT_EQ(page()->modelsCard()->rows().size(), shownPeriod.models.size());
      // This data has models in every period, the day included.
      EXPECT_FALSE(shownPeriod.models.empty());
      snapshot(QStringLiteral("token-%1-%2").arg(qs(rawValue(period)), scheme));
    }
    // The month with day 20 under the pointer: its bar active and its figures in the readout.
    moveTo(chart(), column(20));
    EXPECT_EQ(page()->hoveredBucket(), 20);
    EXPECT_EQ(chart()->input().active, 20);
    EXPECT_EQ(textOf(page()->chartCard()->readout(), "label"), qs(report.month.buckets[20].fullLabel));
    snapshot(QStringLiteral("token-month-hover-") + scheme);
    leave(chart());

    // Empty: a source without records.
    settings->set<Setting::selectedVendor>(Vendor::antigravity);
    open(ProviderKind::antigravity);
    finishLoads();
    EXPECT_EQ(page()->modelsCard()->rows().size(), 0u);
    EXPECT_EQ(textOf(page()->modelsCard(), "badge"), QStringLiteral("0 个"));
    EXPECT_EQ(textOf(page()->chartCard()->readout(), "noUsage"),
              QStringLiteral("该周期暂无用量，悬停或点击柱子查看明细"));
    snapshot(QStringLiteral("token-empty-") + scheme);

    // The Admin API's bill: its week, then its day with the notice in the chart's place.
    settings->set<Setting::selectedVendor>(Vendor::claude);
    open(ProviderKind::anthropicAPI);
    finishLoads();
    EXPECT_EQ(page()->period(), TokenPeriod::week);
    EXPECT_EQ(textOf(page()->summaryCard(), "sourceLabel"), QStringLiteral("Anthropic API 账单"));
    EXPECT_EQ(chart()->input().bars.size(), api.tokenDetail->week.buckets.size());
    snapshot(QStringLiteral("token-admin-week-") + scheme);
    page()->pickPeriod(TokenPeriod::day);
    settle();
    EXPECT_EQ(find(page()->chartCard(), "chart"), nullptr);
    EXPECT_EQ(textOf(page()->chartCard(), "notice"),
              QStringLiteral("Anthropic Admin API 按自然日返回账单，请切换「周」或「月」查看每日柱状图。"));
    snapshot(QStringLiteral("token-admin-day-") + scheme);
    // Returns to the main page before the next pass replaces the panel.
    panel->setPage(PanelPage::main);
    settle();
  }
}

}  // namespace
}  // namespace meterly::test
