/*
 * Runs the token detail page: a source switcher, a loading card, the summary, chart and models
 * cards, and a footnote. The panel calls setInput on each update. A page that is not shown drops
 * its state through leave. A shown page starts once per activation, then follow notices a changed
 * source or store report, and render fills the cards. Card signals come back through the pick and
 * column methods, which change the period, metric, source, hover or selection. Hover and click
 * redraw only the chart. The shown report is a copy kept only to compare with the store's current
 * one. reshaped_ decides whether render forces a relayout.
 */
#include "app/views/tokens/TokenDetailPage.h"

#include <QTimer>

#include <algorithm>

#include "app/AppSettings.h"
#include "app/UsageStore.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SegmentedControl.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/tokens/ModelsCard.h"
#include "app/views/tokens/PeriodSummaryCard.h"
#include "app/views/tokens/TokenChartCard.h"
#include "core/model/SourceTraits.h"

namespace meterly {

TokenLoadingCard::TokenLoadingCard(QWidget* parent)
    : LoadingCard(18, QStringLiteral("正在统计近 30 天 Token 用量…"),
                  QStringLiteral("按模型聚合输入 / 缓存 / 输出 Token 并折算官方 API 费用（纯本地只读）"),
                  parent) {}

void TokenLoadingCard::setInput(const Theme& theme) {
  // The look is the card fill, the hairline outline, an outline width of 1 and a radius of 10.
  setLook(SurfaceLook{theme.cardBg(), theme.hairline(), 1, 10});
  setColors(theme.textPrimary(), theme.textSecondary());
}

TokenDetailPage::TokenDetailPage(UsageStore* store, AppSettings* settings, QWidget* parent)
    : PanelPageView(parent), store_(store), settings_(settings) {
  setObjectName("tokenDetail");
  // The cards stand at the top; the page takes the height the panel gives it (a layout
  // aligned to the top would give wrapped texts only their one-line height).
  auto* stack = vstack(this, 9);
  // The vertical policy is Expanding, so the page takes the panel's full height, as the comment
  // above requires.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

  std::vector<QString> titles;
  // Titles go in allCases order, so a segment's index equals static_cast<int>(kind); the naming
  // loop, the click lambda and render all rely on this.
  for (ProviderKind kind : allCases<ProviderKind>()) titles.push_back(qs(sourceTraits(kind).tokenSourceTitle));
  SegmentStyle style;
  style.fontSize = 11;
  style.padY = 4;
  switcher_ = new SegmentedControl(style, titles);
  switcher_->setObjectName("sourceSwitcher");
  for (ProviderKind kind : allCases<ProviderKind>()) {
    switcher_->segment(static_cast<int>(kind))->setObjectName(qs(rawValue(kind)));
  }
  connect(switcher_, &SegmentedControl::segmentClicked, this,
          [this](int index) { pickSource(allCases<ProviderKind>().at(static_cast<std::size_t>(index))); });
  stack->addWidget(switcher_);

  loading_ = new TokenLoadingCard;
  loading_->setObjectName("loadingCard");
  stack->addWidget(loading_);

  summary_ = new PeriodSummaryCard;
  summary_->setObjectName("summaryCard");
  connect(summary_, &PeriodSummaryCard::periodClicked, this, &TokenDetailPage::pickPeriod);
  stack->addWidget(summary_);

  chart_ = new TokenChartCard;
  chart_->setObjectName("chartCard");
  connect(chart_, &TokenChartCard::metricClicked, this, &TokenDetailPage::pickMetric);
  connect(chart_, &TokenChartCard::columnEntered, this, &TokenDetailPage::columnEntered);
  connect(chart_, &TokenChartCard::columnLeft, this, &TokenDetailPage::columnLeft);
  connect(chart_, &TokenChartCard::columnClicked, this, &TokenDetailPage::columnClicked);
  stack->addWidget(chart_);

  models_ = new ModelsCard;
  models_->setObjectName("modelsCard");
  connect(models_, &ModelsCard::monthLinkClicked, this, &TokenDetailPage::openMonth);
  stack->addWidget(models_);

  footnote_ = (new TextLabel({}, panelFont(10), {}))->wrapping();
  footnote_->setObjectName("footnote");
  footnote_->setContentsMargins(2, 0, 2, 0);
  stack->addWidget(footnote_);

  // Every part except the loading card starts hidden; render decides visibility once the page is
  // active.
  for (QWidget* card : std::initializer_list<QWidget*>{switcher_, summary_, chart_, models_, footnote_}) {
    card->setVisible(false);
  }
}

// The page counts as shown when it is its own window, or when it would be visible whenever its
// window is.
bool TokenDetailPage::shownInPanel() const { return window() == this || isVisibleTo(window()); }

void TokenDetailPage::setInput(const PageInput& input) {
  // input_ is stored first, because start and follow read tokenDetailSource from it.
  input_ = input;
  // A page the panel does not show keeps nothing; it starts over when it is shown again.
  if (!shownInPanel()) {
    if (active_) leave();
    return;
  }
  // start runs once per activation. The follow call right after it usually finds the same source
  // and report, and does nothing.
  if (!active_) start();
  follow();
  render();
}

// Entering resets the page, so the next shown setInput starts over on the day period with the
// token metric.
void TokenDetailPage::enter() { leave(); }

void TokenDetailPage::start() {
  active_ = true;
  period_ = TokenPeriod::day;
  userPickedPeriod_ = false;
  metric_ = TokenChartMetric::tokens;
  selected_.reset();
  hovered_.reset();
  source_ = input_.tokenDetailSource;
  reshaped_ = true;
  const TokenDetailReport* report = storeReport();
  shown_ = report != nullptr ? std::optional(*report) : std::nullopt;
  // loadIfMissing runs before the default period is chosen. With no report yet, the default is
  // skipped here, and follow applies it when the report reaches the store.
  loadIfMissing();
  applySmartDefaultPeriodIfNeeded();
}

void TokenDetailPage::leave() {
  active_ = false;
  source_.reset();
  shown_.reset();
  selected_.reset();
  hovered_.reset();
}

void TokenDetailPage::follow() {
  if (source_ != input_.tokenDetailSource) {
    sourceChanged(input_.tokenDetailSource);
    return;
  }
  // A new report (a load, a recount, a refresh) clears the bars and may move the period.
  const TokenDetailReport* report = storeReport();
  // The report is the same when both it and shown_ are present and equal, or when both are absent.
  // A report that appears, changes or disappears counts as new.
  const bool same = report != nullptr ? shown_ && *shown_ == *report : !shown_;
  if (same) return;
  shown_ = report != nullptr ? std::optional(*report) : std::nullopt;
  selected_.reset();
  hovered_.reset();
  reshaped_ = true;
  applySmartDefaultPeriodIfNeeded();
}

// A new source clears userPickedPeriod_, so it opens on its own default period; the chart metric
// is kept.
void TokenDetailPage::sourceChanged(ProviderKind kind) {
  source_ = kind;
  selected_.reset();
  hovered_.reset();
  userPickedPeriod_ = false;
  reshaped_ = true;
  const TokenDetailReport* report = storeReport();
  shown_ = report != nullptr ? std::optional(*report) : std::nullopt;
  if (report == nullptr) {
    loadIfMissing();  // the default period follows when the report comes
    return;
  }
  applySmartDefaultPeriodIfNeeded();
}

void TokenDetailPage::loadIfMissing() {
  // loadQueued_ stops repeated setInput calls from stacking timers while one is still pending.
  if (!source_ || storeReport() != nullptr || isLoading(*source_) || loadQueued_) return;
  loadQueued_ = true;
  // Started from the event loop, not from inside the panel's drawing; it loads the source shown
  // by then.
  QTimer::singleShot(0, this, [this] {
    loadQueued_ = false;
    // The check runs again when the timer fires, because the page may have left, or the source may
    // have changed, since it was queued.
    if (!active_ || !source_ || store_ == nullptr) return;
    if (storeReport() == nullptr && !isLoading(*source_)) store_->loadTokenDetail(*source_, false);
  });
}

void TokenDetailPage::applySmartDefaultPeriodIfNeeded() {
  if (userPickedPeriod_) return;
  if (const TokenDetailReport* report = storeReport()) period_ = TokenRules::smartDefaultPeriod(*report);
}

// The pointer points into the store's map and is not kept across calls; shown_ holds the copy that
// is compared later.
const TokenDetailReport* TokenDetailPage::storeReport() const {
  if (store_ == nullptr || !source_) return nullptr;
  const auto it = store_->tokenDetails().find(*source_);
  return it != store_->tokenDetails().end() ? &it->second : nullptr;
}

bool TokenDetailPage::isLoading(ProviderKind kind) const {
  return store_ != nullptr && store_->loadingTokenDetails().contains(kind);
}

void TokenDetailPage::pickPeriod(TokenPeriod period) {
  // Picking the period already shown still clears hover and selection and marks the choice as the
  // user's, but it does not force a relayout.
  reshaped_ = reshaped_ || period != period_;
  period_ = period;
  userPickedPeriod_ = true;
  selected_.reset();
  hovered_.reset();
  render();
}

void TokenDetailPage::openMonth() {
  // The bars stay selected: the same positions of the month.
  reshaped_ = true;
  period_ = TokenPeriod::month;
  userPickedPeriod_ = true;
  render();
}

void TokenDetailPage::pickMetric(TokenChartMetric metric) {
  // Choosing the current metric returns early, so hover and selection survive.
  if (metric == metric_) return;
  metric_ = metric;
  reshaped_ = true;
  render();
}

// The signal goes out first. If the panel calls setInput again during the emit, follow has already
// switched the source, and the follow below then finds the same source and report and does
// nothing.
void TokenDetailPage::pickSource(ProviderKind kind) {
  if (!active_ || source_ == kind) return;
  // The panel keeps the source (and starts its load); it may hand the new source back at once.
  emit openTokenDetail(kind);
  input_.tokenDetailSource = kind;
  follow();
  render();
}

void TokenDetailPage::columnEntered(int index) {
  // Hover touches only the chart; the summary, models and layout stay as they are.
  hovered_ = index;
  renderChart();
}

void TokenDetailPage::columnLeft(int index) {
  // A leave for a column other than the hovered one is ignored. For example, entering 4, then
  // entering 5, then leaving 4 keeps 5.
  hovered_ = TokenRules::hoverAfterLeave(hovered_, index);
  renderChart();
}

void TokenDetailPage::columnClicked(int index) {
  // Clicking the selected column clears the selection. With column 2 selected, clicking 2 gives
  // none and clicking 3 gives 3.
  selected_ = TokenRules::toggledSelection(selected_, index);
  renderChart();
}

void TokenDetailPage::render() {
  if (!active_ || store_ == nullptr || settings_ == nullptr) return;
  const Theme& theme = input_.theme;
  const Vendor vendor = input_.vendor;

  const std::vector<ProviderKind> sources =
      TokenRules::switcherSources(vendor, settings_->get<Setting::disabled>(), store_->snapshots());
  switcher_->setVisible(!sources.empty());
  if (!sources.empty()) {
    for (ProviderKind kind : allCases<ProviderKind>()) {
      switcher_->setSegmentVisible(static_cast<int>(kind),
                                   std::find(sources.begin(), sources.end(), kind) != sources.end());
    }
    // Passing -1 marks no segment as selected when the page has no source.
    switcher_->setInput(source_ ? static_cast<int>(*source_) : -1, theme, theme.vendorAccent(vendor));
  }

  const bool held = shown_.has_value();
  // When held equals the loading card's current visibility, the cards are about to swap. For
  // example, the loading card is showing and a report is now held, so the page must be laid out
  // again.
  if (held == loading_->isVisibleTo(this)) reshaped_ = true;
  loading_->setVisible(!held);
  for (QWidget* part : std::initializer_list<QWidget*>{summary_, chart_, models_, footnote_}) {
    part->setVisible(held);
  }
  if (held) {
    const TokenDetailReport& report = *shown_;
    // period is a reference into shown_, which stays unchanged for the rest of render.
    const TokenPeriodReport& period = TokenRules::periodReport(report, period_);
    summary_->setInput(report, period_, vendor, theme);
    chart_->setInput(period, metric_, selected_, hovered_, vendor, theme);
    models_->setInput(report, period_, metric_, vendor, theme);
    footnote_->setText(qs(TokenRules::footnote(period)));
    footnote_->setColor(theme.textMuted());
  } else {
    loading_->setInput(theme);
  }
  // Lay the cards out at once: the first frame of a new report, period or metric (which may
  // reorder rows of other heights) must not be drawn with the sizes of the one before.
  if (reshaped_) relayout(this);
  // The flag is cleared after each render, so later renders do not lay out again until something
  // reshapes the cards.
  reshaped_ = false;
}

// Used for hover and click, this redraws only the chart from the held report, and lays nothing
// out.
void TokenDetailPage::renderChart() {
  if (!active_ || !shown_) return;
  chart_->setInput(TokenRules::periodReport(*shown_, period_), metric_, selected_, hovered_,
                   input_.vendor, input_.theme);
}

}  // namespace meterly
