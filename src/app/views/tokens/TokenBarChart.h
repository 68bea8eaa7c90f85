#pragma once

#include <QColor>
#include <QWidget>

#include <optional>
#include <vector>

#include "app/Theme.h"
#include "app/views/tokens/TokenDetailRules.h"

class QVariantAnimation;

namespace meterly {

// One bar as drawn: a stub, a plain bar, or a bar stacked from model segments.
struct ChartBar {
  std::optional<double> height;  // none: the 2-pt stub of a bucket without value
  std::vector<double> segments;  // heights, bottom first; empty: one plain bar in the accent
  std::vector<QColor> colors;    // one per segment

  bool operator==(const ChartBar&) const = default;
};

// What the chart draws.
struct TokenBarChartInput {
  TokenPeriod period = TokenPeriod::day;
  TokenChartMetric metric = TokenChartMetric::tokens;
  std::vector<ChartBar> bars;
  TokenRules::ScaleLabels scale{"0", ""};
  TokenRules::AxisRow axis;
  std::optional<int> active;  // hovered, else selected
  Vendor vendor = Vendor::gpt;
  Theme theme;

  bool operator==(const TokenBarChartInput&) const = default;

  // The chart of a period report in a metric.
  static TokenBarChartInput make(const TokenPeriodReport& period, TokenChartMetric metric,
                                 std::optional<int> active, Vendor vendor, const Theme& theme);
};

// The token detail page's plot: a y-scale with two grid lines and the baseline, one column per
// bucket with its stacked bar, and the x-axis labels, each centred under its own column (a label
// spread evenly over the width would name the wrong hour), all painted here. The scale labels stand in
// a gutter at the right end that the columns leave free, so no bar ever covers them (the peak
// bar reaches the top label's height). The widget does its own
// hit-testing: the pointer entering or leaving a column and a click on one come out as signals
// (the page keeps the hover and the selection). The keyboard does the same: with the focus (from
// Tab) Left and Right go from column to column as the pointer would, and Space or Enter clicks the
// column reached. A change of metric moves the bars and fades the scale labels over 0.14 s.
class TokenBarChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr int metricAnimationMs = 140;
  static constexpr double axisGap = 4;

  explicit TokenBarChart(QWidget* parent = nullptr);

  void setInput(const TokenBarChartInput& input);
  const TokenBarChartInput& input() const { return input_; }

  // Geometry in widget coordinates at the current width.
  QRectF columnRect(int index) const;  // the column that takes the pointer
  QRectF barRect(int index) const;     // the bar (or stub) as it stands once still
  // The boxes of the scale labels shown once still, top first; an empty label has none.
  std::vector<QRectF> scaleLabelRects() const;
  // The x-axis labels as drawn, each centred under its column, in the axis row's order.
  struct AxisLabelBox {
    QString text;
    QRectF rect;
    bool emphasized = false;
  };
  std::vector<AxisLabelBox> axisLabelBoxes() const;
  // The width at the right end kept free of columns for the scale labels.
  double labelGutter() const;
  std::optional<int> columnAt(const QPointF& point) const;
  std::optional<int> pointerColumn() const { return pointer_; }
  bool isAnimating() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void columnEntered(int index);
  void columnLeft(int index);
  void columnClicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void point(std::optional<int> column);
  double columnWidth() const;
  // Where the first column starts: room for a first axis label wider than its column.
  double columnsLeft() const;
  double firstLabelWidth() const;  // 0 when the first column has no label or its label is fitted
  // The width the columns share: all but the label gutter.
  double plotWidth() const;
  double axisHeight() const;
  // The bars as drawn now: during the metric animation, between the old and the new heights.
  std::vector<ChartBar> shownBars() const;
  void paintGrid(QPainter& painter) const;
  void paintBars(QPainter& painter) const;
  void paintAxis(QPainter& painter) const;

  TokenBarChartInput input_;
  std::vector<ChartBar> from_;  // the bars when the metric changed
  TokenRules::ScaleLabels fromScale_;
  double progress_ = 1;  // 0...1 of the metric animation
  QVariantAnimation* animation_;
  std::optional<int> pointer_;  // the column under the pointer
  std::optional<int> pressed_;  // the column a click started on
};

}  // namespace meterly
