#pragma once

#include <QPointer>

#include <optional>

#include "app/views/PanelPageView.h"
#include "app/views/kit/LoadingCard.h"
#include "app/views/tokens/TokenDetailRules.h"

namespace meterly {

class AppSettings;
class ModelsCard;
class PeriodSummaryCard;
class SegmentedControl;
class TextLabel;
class TokenChartCard;
class UsageStore;

// The card shown while the source's report is being built.
class TokenLoadingCard : public LoadingCard {
  Q_OBJECT

 public:
  explicit TokenLoadingCard(QWidget* parent = nullptr);
  void setInput(const Theme& theme);
};

// The token detail page: for the source the panel chose, the day, week and month of its report
// in three cards (period and summary, bar chart, models) and a footnote, or the loading card
// until the store holds the report; on the Claude tab, a switcher between the sources with
// token records. The page loads a missing report itself, opens on the period with data until
// the user picks one, and keeps the chart's metric and its hovered and selected bar.
//
// It keeps the one report it shows (to tell a new one from the same), never the events behind
// it, and lets it go when the panel moves to another page. The source itself lives in the panel:
// the switcher asks for a source with `openTokenDetail`.
class TokenDetailPage : public PanelPageView {
  Q_OBJECT

 public:
  TokenDetailPage(UsageStore* store, AppSettings* settings, QWidget* parent = nullptr);

  void setInput(const PageInput& input) override;
  void enter() override;

  // The page's state.
  std::optional<ProviderKind> source() const { return source_; }
  TokenPeriod period() const { return period_; }
  bool userPickedPeriod() const { return userPickedPeriod_; }
  TokenChartMetric chartMetric() const { return metric_; }
  std::optional<int> selectedBucket() const { return selected_; }
  std::optional<int> hoveredBucket() const { return hovered_; }
  // Whether the page holds a report (the one it shows).
  bool holdsReport() const { return shown_.has_value(); }

  // The parts (tests).
  SegmentedControl* sourceSwitcher() const { return switcher_; }
  TokenLoadingCard* loadingCard() const { return loading_; }
  PeriodSummaryCard* summaryCard() const { return summary_; }
  TokenChartCard* chartCard() const { return chart_; }
  ModelsCard* modelsCard() const { return models_; }
  TextLabel* footnote() const { return footnote_; }

  // What the cards ask for.
  void pickPeriod(TokenPeriod period);  // the period selector
  void openMonth();                     // the models card's link
  void pickMetric(TokenChartMetric metric);
  void pickSource(ProviderKind kind);
  void columnEntered(int index);
  void columnLeft(int index);
  void columnClicked(int index);

 private:
  bool shownInPanel() const;
  void start();
  void leave();
  void follow();
  void sourceChanged(ProviderKind kind);
  void loadIfMissing();
  void applySmartDefaultPeriodIfNeeded();
  const TokenDetailReport* storeReport() const;
  bool isLoading(ProviderKind kind) const;
  void render();
  void renderChart();

  QPointer<UsageStore> store_;
  QPointer<AppSettings> settings_;
  PageInput input_;
  bool active_ = false;  // the page is the one the panel shows
  bool loadQueued_ = false;
  bool reshaped_ = false;  // the cards' sizes may have changed since they were last laid out

  std::optional<ProviderKind> source_;
  std::optional<TokenDetailReport> shown_;
  TokenPeriod period_ = TokenPeriod::day;
  bool userPickedPeriod_ = false;
  TokenChartMetric metric_ = TokenChartMetric::tokens;
  std::optional<int> selected_;
  std::optional<int> hovered_;

  SegmentedControl* switcher_;
  TokenLoadingCard* loading_;
  PeriodSummaryCard* summary_;
  TokenChartCard* chart_;
  ModelsCard* models_;
  TextLabel* footnote_;
};

}  // namespace meterly
