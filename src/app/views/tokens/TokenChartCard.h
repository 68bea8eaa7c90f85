#pragma once

#include <optional>

#include "app/Theme.h"
#include "app/views/kit/Surface.h"
#include "app/views/tokens/TokenDetailRules.h"

namespace meterly {

class SegmentedControl;
class SymbolIcon;
class TextLabel;
class TokenBarChart;

// The strip above the plot: the active bar's long label, top model and figures; else the peak
// and the active count; else the no-usage text.
class ChartReadoutStrip : public Surface {
  Q_OBJECT

 public:
  explicit ChartReadoutStrip(QWidget* parent = nullptr);
  void setInput(const TokenRules::Readout& readout, Vendor vendor, const Theme& theme);

 private:
  TextLabel* label_;
  TextLabel* model_;
  TextLabel* value_;
  TextLabel* peak_;
  TextLabel* activity_;
  TextLabel* noUsage_;
};

// The chart card of the token detail page: its header with the Token / 费用 toggle, then the
// readout strip and the bar chart, or, for a day without hourly figures, a notice instead.
class TokenChartCard : public Surface {
  Q_OBJECT

 public:
  explicit TokenChartCard(QWidget* parent = nullptr);
  void setInput(const TokenPeriodReport& period, TokenChartMetric metric, std::optional<int> selected,
                std::optional<int> hovered, Vendor vendor, const Theme& theme);

  SegmentedControl* metricToggle() const { return toggle_; }
  TokenBarChart* chart() const { return chart_; }
  ChartReadoutStrip* readout() const { return readout_; }

 signals:
  void metricClicked(meterly::TokenChartMetric metric);
  void columnEntered(int index);
  void columnLeft(int index);
  void columnClicked(int index);

 private:
  SymbolIcon* icon_;
  TextLabel* title_;
  SegmentedControl* toggle_;
  TextLabel* notice_;
  ChartReadoutStrip* readout_;
  TokenBarChart* chart_;
};

}  // namespace meterly
