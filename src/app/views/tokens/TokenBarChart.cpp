/*
 * Paints and hit-tests the token bar chart. TokenBarChartInput::make turns a period report into
 * bar heights, stacked segment heights, colours, scale labels and axis labels through TokenRules.
 * setInput stores that input; when only the metric changes on the same columns of a visible chart,
 * it starts a 140 ms animation from the bars drawn at that moment. All geometry is derived on
 * demand from the current width: the label gutter is taken off the right, the rest is shared by
 * columns separated by the period's spacing, and a wide first axis label pushes the columns right.
 * Pointer, keyboard and focus events all go through point(), which keeps the hovered column in
 * pointer_ and emits columnLeft before columnEntered.
 */
#include "app/views/tokens/TokenBarChart.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/views/kit/FocusRing.h"
#include "app/views/kit/Fonts.h"
#include "app/views/kit/Layout.h"

namespace meterly {
namespace {

QFont scaleFont() { return panelFont(8.5, Weight::medium, true); }
QFont axisFont(bool emphasized) { return panelFont(9.5, emphasized ? Weight::bold : Weight::medium, true); }

// A bar's outline: the top corners rounded, the bottom ones square.
QPainterPath topRounded(const QRectF& rect, double radius) {
  // The radius is capped at half the width, so both corners fit, and at the height; for example
  // width 6, height 3 and radius 4 give r = 3.
  const double r = std::max(0.0, std::min({radius, rect.width() / 2, rect.height()}));
  QPainterPath path;
  path.moveTo(rect.bottomLeft());
  path.lineTo(rect.left(), rect.top() + r);
  // Starting at 180° and sweeping −90° draws the top-left corner from its left side up to the top
  // edge.
  path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
  path.lineTo(rect.right() - r, rect.top());
  path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
  path.lineTo(rect.bottomRight());
  path.closeSubpath();
  return path;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// The room between a grid line and its label.
constexpr double gridLabelGap = 4;

// The room a pair of scale labels takes at the right end: the wider label and the gap before it.
double gutterFor(const TokenRules::ScaleLabels& scale) {
  // Empty labels take no width, and with both empty the gutter is 0 with no gap; for example a
  // widest label of 23.2 gives ceil 24 + 4 = 28.
  const QFontMetricsF metrics(scaleFont());
  double widest = 0;
  for (const std::string* label : {&scale.top, &scale.middle}) {
    if (!label->empty()) widest = std::max(widest, metrics.horizontalAdvance(qs(*label)));
  }
  return widest > 0 ? std::ceil(widest) + gridLabelGap : 0;
}

// The heights of the two grid lines, top and middle: each centred in its label's row, the rows
// spread over the plot above the baseline.
std::pair<double, double> gridLineHeights(const TokenRules::ScaleLabels& scale) {
  const double labelHeight = QFontMetricsF(scaleFont()).height();
  // An empty label still keeps a 0.6 row, the thickness of a drawn grid line.
  const auto rowHeight = [&](const std::string& label) { return label.empty() ? 0.6 : labelHeight; };
  const double topRow = rowHeight(scale.top);
  const double middleRow = rowHeight(scale.middle);
  // Half of what the two rows and the 1-pt baseline leave goes between the rows. For example, rows
  // of 12 in a plot of 100 give (100 − 12 − 12 − 1) / 2 = 37.5, so the lines sit at 6 and 55.5.
  const double flexible = std::max(0.0, (TokenRules::plotHeight - topRow - middleRow - 1) / 2);
  return {topRow / 2, topRow + flexible + middleRow / 2};
}

double standingHeight(const ChartBar& bar) { return bar.height.value_or(TokenRules::stubHeight); }

// Text that fits `width`: shrunk down to 80 % first, then cut.
void drawFitted(QPainter& painter, QFont font, const QRectF& box, const QString& text) {
  const double natural = QFontMetricsF(font).horizontalAdvance(text);
  // The natural > 0 test keeps the division away from zero. For example, text 100 wide in a 90 box
  // is scaled by 0.9; in a 50 box it stops at 0.8 and is then elided.
  if (natural > box.width() && natural > 0) {
    font.setPointSizeF(font.pointSizeF() * std::max(0.8, box.width() / natural));
  }
  painter.setFont(font);
  const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

}  // namespace

TokenBarChartInput TokenBarChartInput::make(const TokenPeriodReport& period, TokenChartMetric metric,
                                            std::optional<int> active, Vendor vendor,
                                            const Theme& theme) {
  TokenBarChartInput in;
  in.period = period.period;
  in.metric = metric;
  // One maximum serves both every bar's height and the scale labels, so the tallest bar and the
  // top label agree.
  const double maximum = TokenRules::scaleMaximum(period.buckets, metric);
  const double area = TokenRules::barAreaHeight(TokenRules::plotHeight);
  in.bars.reserve(period.buckets.size());
  for (const TokenChartBucket& bucket : period.buckets) {
    ChartBar bar;
    // No height means the bucket is drawn as a stub.
    bar.height = TokenRules::barHeight(TokenRules::bucketValue(bucket, metric), maximum, area);
    // Segments and colours are only built for a bar with height and model segments; colours follow
    // the bucket's segment order.
    if (bar.height && !bucket.segments.empty()) {
      bar.segments = TokenRules::segmentHeights(bucket, metric, *bar.height);
      for (const PillarixSegment& segment : bucket.segments) {
        bar.colors.push_back(theme.modelColor(segment.colorIndex, vendor));
      }
    }
    in.bars.push_back(std::move(bar));
  }
  in.scale = TokenRules::scaleLabels(maximum, metric);
  in.axis = TokenRules::axisLabels(period.buckets, period.period);
  in.active = active;
  in.vendor = vendor;
  in.theme = theme;
  return in;
}

// The height is fixed from sizeHint, which depends only on the plot constants and the axis font;
// the width stays free.
TokenBarChart::TokenBarChart(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(QStringLiteral("用量柱状图"));
  FocusRing::attach(this, this, [] { return 6.0; });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
  animation_->setObjectName("metricAnimation");
  animation_->setDuration(metricAnimationMs);
  animation_->setEasingCurve(QEasingCurve::InOutQuad);
  // progress_ follows the animation from 0 to 1, and finished pins it at exactly 1 so the last
  // frame is the settled chart.
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toDouble();
    update();
  });
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    progress_ = 1;
    update();
  });
}

void TokenBarChart::setInput(const TokenBarChartInput& input) {
  // An identical input changes nothing: no repaint, and a running animation goes on.
  if (input == input_) return;
  const bool sameColumns = input.bars.size() == input_.bars.size() && input.period == input_.period;
  // Only a metric change on the same columns animates, and only with old bars and a visible
  // widget; a first fill or a hidden chart jumps straight to the new bars.
  if (sameColumns && input.metric != input_.metric && !input_.bars.empty() && isVisible()) {
    // Taking the bars as drawn lets a change in mid-animation start from the heights on screen
    // rather than from the old targets.
    from_ = shownBars();
    // Below half-way the old labels are still the stronger ones (opacity 1 − progress), so the
    // fade keeps starting from them. For example, at 0.3 fromScale_ is kept; at 0.7 the outgoing
    // target labels become the new start.
    fromScale_ = progress_ < 0.5 ? fromScale_ : input_.scale;
    progress_ = 0;
    animation_->stop();
    animation_->start();
  } else if (!sameColumns) {
    // Other changes on the same columns, such as the active bar or the theme, leave a running
    // animation alone; new columns end it at once.
    animation_->stop();
    progress_ = 1;
    // The columns moved: the pointer is over none of the old ones until it moves.
    pointer_.reset();
    pressed_.reset();
  }
  input_ = input;
  update();
}

bool TokenBarChart::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

double TokenBarChart::axisHeight() const { return std::ceil(QFontMetricsF(axisFont(true)).height()); }

QSize TokenBarChart::sizeHint() const {
  return QSize(200, static_cast<int>(std::ceil(TokenRules::plotHeight + axisGap + axisHeight())));
}

QSize TokenBarChart::minimumSizeHint() const { return QSize(60, sizeHint().height()); }

double TokenBarChart::labelGutter() const {
  const double now = gutterFor(input_.scale);
  // While the metric changes, the room follows the labels from the old width to the new one.
  return progress_ >= 1 ? now : lerp(gutterFor(fromScale_), now, progress_);
}

// Never negative, so a widget narrower than the gutter yields zero-width columns.
double TokenBarChart::plotWidth() const { return std::max(0.0, width() - labelGutter()); }

double TokenBarChart::firstLabelWidth() const {
  const TokenRules::AxisRow& axis = input_.axis;
  // Fitted labels are sized to their column and never need extra room.
  if (axis.fitsColumns || axis.labels.empty() || axis.labels.front().column != 0) return 0;
  const TokenRules::AxisLabel& first = axis.labels.front();
  return QFontMetricsF(axisFont(first.emphasized)).horizontalAdvance(qs(first.text));
}

double TokenBarChart::columnWidth() const {
  const auto n = static_cast<double>(input_.bars.size());
  if (n < 1) return 0;
  // For example, plotWidth 300, 10 columns and spacing 4 leave free = 264 and even = 26.4.
  const double free = plotWidth() - TokenRules::barSpacing(input_.period) * (n - 1);
  const double even = std::max(0.0, free / n);
  // A first label wider than its column needs room to stand centred under it: the columns
  // start that far in (columnsLeft), so each is a little narrower.
  const double label = firstLabelWidth();
  if (label <= even) return even;
  // Solving n·w + (label − w)/2 = free gives w = (free − label/2)/(n − 0.5). With a 40-wide label
  // that is (264 − 20)/9.5 ≈ 25.68, and columnsLeft ≈ 7.16 fills the row back to 300.
  return std::max(0.0, (free - label / 2) / (n - 0.5));
}

double TokenBarChart::columnsLeft() const {
  return std::max(0.0, (firstLabelWidth() - columnWidth()) / 2);
}

QRectF TokenBarChart::columnRect(int index) const {
  // An index outside the bars gives a null rect, which callers test with isNull.
  if (index < 0 || static_cast<std::size_t>(index) >= input_.bars.size()) return {};
  const double w = columnWidth();
  const double x = columnsLeft() + index * (w + TokenRules::barSpacing(input_.period));
  // The column spans the full plot height below the inset, so the pointer over empty space above a
  // short bar still counts.
  return QRectF(x, TokenRules::barTopInset, w, TokenRules::plotHeight - TokenRules::barTopInset);
}

QRectF TokenBarChart::barRect(int index) const {
  const QRectF column = columnRect(index);
  if (column.isNull()) return {};
  const double h = standingHeight(input_.bars[static_cast<std::size_t>(index)]);
  return QRectF(column.left(), TokenRules::plotHeight - h, column.width(), h);
}

std::vector<QRectF> TokenBarChart::scaleLabelRects() const {
  const QFontMetricsF metrics(scaleFont());
  const double labelHeight = metrics.height();
  const auto [topY, middleY] = gridLineHeights(input_.scale);
  std::vector<QRectF> rects;
  for (const auto& [label, y] : {std::pair{&input_.scale.top, topY}, std::pair{&input_.scale.middle, middleY}}) {
    if (label->empty()) continue;
    const double labelWidth = metrics.horizontalAdvance(qs(*label));
    // Right-aligned against the widget's edge and centred on its grid line, the same box paintGrid
    // draws into.
    rects.emplace_back(width() - labelWidth, y - labelHeight / 2, labelWidth, labelHeight);
  }
  return rects;
}

std::optional<int> TokenBarChart::columnAt(const QPointF& point) const {
  for (int i = 0; i < static_cast<int>(input_.bars.size()); ++i) {
    const QRectF column = columnRect(i);
    // The bounds are half-open, so neighbouring columns never both match; gaps between columns and
    // the axis row match none.
    if (point.x() >= column.left() && point.x() < column.right() && point.y() >= column.top() &&
        point.y() < column.bottom()) {
      return i;
    }
  }
  return std::nullopt;
}

void TokenBarChart::point(std::optional<int> column) {
  // pointer_ is updated before the signals, so their slots already see the new column from
  // pointerColumn.
  if (column == pointer_) return;
  const std::optional<int> left = pointer_;
  pointer_ = column;
  if (left) emit columnLeft(*left);
  if (column) emit columnEntered(*column);
}

void TokenBarChart::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  point(columnAt(event->position()));
}

void TokenBarChart::mouseMoveEvent(QMouseEvent* event) { point(columnAt(event->position())); }

void TokenBarChart::mousePressEvent(QMouseEvent* event) {
  // A press outside every column records none, so its release can never make a click.
  if (event->button() == Qt::LeftButton) pressed_ = columnAt(event->position());
}

void TokenBarChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::optional<int> column = columnAt(event->position());
  // A click needs press and release on the same column; dragging off it cancels.
  const bool click = column && column == pressed_;
  pressed_.reset();
  if (click) emit columnClicked(*column);
}

void TokenBarChart::keyPressEvent(QKeyEvent* event) {
  const int count = static_cast<int>(input_.bars.size());
  const bool left = event->key() == Qt::Key_Left;
  if ((left || event->key() == Qt::Key_Right) && count > 0) {
    // From no column, Right reaches the first and Left the last.
    const int step = left ? -1 : 1;
    // clamp holds the pointer at the ends. For example, with 24 columns Right on column 23 stays
    // at 23, and point emits nothing.
    point(pointer_ ? std::clamp(*pointer_ + step, 0, count - 1) : (left ? count - 1 : 0));
    return;
  }
  const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                     event->key() == Qt::Key_Enter;
  if (press && pointer_) {
    // Holding the key clicks once, since repeats are swallowed without emitting.
    if (!event->isAutoRepeat()) emit columnClicked(*pointer_);
    return;
  }
  // Other keys, and Space or Enter with no column reached, go on to QWidget.
  QWidget::keyPressEvent(event);
}

void TokenBarChart::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // The column the keys went to is left with the focus; one under the pointer stays.
  if (!underMouse() && event->reason() != Qt::ActiveWindowFocusReason &&
      event->reason() != Qt::PopupFocusReason) {
    point(std::nullopt);
  }
}

void TokenBarChart::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  point(std::nullopt);
}

void TokenBarChart::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Cleared without emitting columnLeft.
  pointer_.reset();
  pressed_.reset();
}

std::vector<ChartBar> TokenBarChart::shownBars() const {
  // A count mismatch between from_ and the targets falls back to the targets.
  if (progress_ >= 1 || from_.size() != input_.bars.size()) return input_.bars;
  std::vector<ChartBar> bars;
  bars.reserve(input_.bars.size());
  for (std::size_t i = 0; i < input_.bars.size(); ++i) {
    const ChartBar& from = from_[i];
    const ChartBar& to = input_.bars[i];
    // A bar that falls to a stub stays a bar until it lands.
    const ChartBar& shape = !to.height && from.height ? from : to;
    ChartBar bar = shape;
    // A missing height counts as the stub's height, so a bar rising from a stub grows from that
    // height.
    const double height = lerp(standingHeight(from), standingHeight(to), progress_);
    if (bar.height) bar.height = height;
    // Segments with matching counts move one by one; otherwise the shape's segments are scaled to
    // the current height. For example, a shape standing 40 drawn at 20 halves each segment; the
    // 1.0 floor keeps the divisor off zero.
    if (from.segments.size() == to.segments.size() && !to.segments.empty()) {
      for (std::size_t j = 0; j < bar.segments.size(); ++j) {
        bar.segments[j] = lerp(from.segments[j], to.segments[j], progress_);
      }
    } else if (bar.height) {
      const double scale = height / std::max(standingHeight(shape), 1.0);
      for (double& segment : bar.segments) segment *= scale;
    }
    bars.push_back(std::move(bar));
  }
  return bars;
}

void TokenBarChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintGrid(painter);
  paintBars(painter);
  paintAxis(painter);
}

void TokenBarChart::paintGrid(QPainter& painter) const {
  const Theme& theme = input_.theme;
  const QColor baseline = theme.divider();
  // Grid lines use the divider colour at 65 % of its own alpha; the baseline uses it at full
  // strength.
  const QColor line = withOpacity(baseline, baseline.alphaF() * 0.65);
  const QFont font = scaleFont();
  const QFontMetricsF metrics(font);
  const double labelHeight = metrics.height();
  const double w = width();
  const TokenRules::ScaleLabels& scale = input_.scale;
  const auto [topY, middleY] = gridLineHeights(scale);

  painter.setFont(font);
  // One grid line: the line over the free width, the label at the right end, in the gutter the
  // columns leave free.
  const auto gridLine = [&](double y, const std::string& label, const std::string& fading) {
    const QString text = qs(label);
    // The line stops short of its label plus the gap, so line and text never overlap.
    const double labelWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text) + gridLabelGap;
    painter.fillRect(QRectF(0, y - 0.3, std::max(0.0, w - labelWidth), 0.6), line);
    const auto drawLabel = [&](const QString& shown, double opacity) {
      if (shown.isEmpty() || opacity <= 0) return;
      painter.setPen(withOpacity(theme.textMuted(), theme.textMuted().alphaF() * opacity));
      const double width = metrics.horizontalAdvance(shown);
      painter.drawText(QRectF(w - width, y - labelHeight / 2, width, labelHeight),
                       Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    };
    // During the animation the outgoing label fades out while the new one fades in at the same
    // spot.
    if (progress_ < 1) {
      drawLabel(qs(fading), 1 - progress_);
      drawLabel(text, progress_);
    } else {
      drawLabel(text, 1);
    }
  };
  gridLine(topY, scale.top, fromScale_.top);
  gridLine(middleY, scale.middle, fromScale_.middle);
  painter.fillRect(QRectF(0, TokenRules::plotHeight - 1, w, 1), baseline);
}

void TokenBarChart::paintBars(QPainter& painter) const {
  const Theme& theme = input_.theme;
  const QColor accent = theme.vendorAccent(input_.vendor);
  const double radius = TokenRules::barCornerRadius(input_.period);
  const double bottom = TokenRules::plotHeight;
  const std::vector<ChartBar> bars = shownBars();
  for (int i = 0; i < static_cast<int>(bars.size()); ++i) {
    const ChartBar& bar = bars[static_cast<std::size_t>(i)];
    const QRectF column = columnRect(i);
    // A missing active index compares unequal to every column.
    const bool active = input_.active == i;
    if (!bar.height) {
      // A bucket without value: a stub, never dimmed or outlined.
      const QColor fill = active ? withOpacity(accent, 0.6) : withOpacity(theme.trackBg(), 0.55);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawRoundedRect(QRectF(column.left(), bottom - TokenRules::stubHeight, column.width(),
                                     TokenRules::stubHeight),
                              1, 1);
      continue;
    }
    const double height = *bar.height;
    const QRectF frame(column.left(), bottom - height, column.width(), height);
    const QPainterPath shape = topRounded(frame, radius);
    painter.save();
    // While any column is active, every other bar is dimmed to 0.42; with none active, all are
    // drawn at full opacity.
    painter.setOpacity(!input_.active || active ? 1.0 : 0.42);
    if (bar.segments.empty()) {
      painter.fillPath(shape, accent);
    } else {
      painter.setClipPath(shape);
      // The segments' total can exceed the height. For example, height 40 with segments summing 42
      // starts the stack at bottom + 1, and the clip to the rounded shape trims 1 pt at each end.
      double total = 0;
      for (double segment : bar.segments) total += segment;
      // The stack is centred on the frame: what the 1-pt minimum adds spills out both ways.
      double y = bottom + (total - height) / 2;
      for (std::size_t j = 0; j < bar.segments.size(); ++j) {
        const double h = bar.segments[j];
        // at() relies on one colour per segment, as make builds them.
        painter.fillRect(QRectF(frame.left(), y - h, frame.width(), h), bar.colors.at(j));
        y -= h;
      }
      painter.setClipping(false);
      // Only an active stacked bar gets an outline; an active plain bar is marked just by not
      // being dimmed.
      if (active) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(theme.textPrimary(), 0.85), 1));
        painter.drawPath(shape);
      }
    }
    painter.restore();
  }
}

std::vector<TokenBarChart::AxisLabelBox> TokenBarChart::axisLabelBoxes() const {
  const TokenRules::AxisRow& axis = input_.axis;
  const double top = TokenRules::plotHeight + axisGap;
  const double height = axisHeight();
  std::vector<AxisLabelBox> boxes;
  for (const TokenRules::AxisLabel& label : axis.labels) {
    const QRectF column = columnRect(label.column);
    // Labels for columns that are out of range are dropped.
    if (column.isNull()) continue;
    const QString text = qs(label.text);
    if (axis.fitsColumns) {
      boxes.push_back({text, QRectF(column.left(), top, column.width(), height), label.emphasized});
      continue;
    }
    // Centred under its column; one at an edge is kept inside the chart, still over its column.
    const double textWidth = QFontMetricsF(axisFont(label.emphasized)).horizontalAdvance(text);
    // The upper bound never falls below 0, so std::clamp keeps its lower bound ≤ upper bound even
    // for text wider than the widget. For example, text 30 wide under a column centred at 10 is
    // moved to the left edge at 0.
    const double left = std::clamp(column.center().x() - textWidth / 2, 0.0, std::max(0.0, width() - textWidth));
    boxes.push_back({text, QRectF(left, top, textWidth, height), label.emphasized});
  }
  return boxes;
}

void TokenBarChart::paintAxis(QPainter& painter) const {
  const Theme& theme = input_.theme;
  for (const AxisLabelBox& box : axisLabelBoxes()) {
    painter.setPen(box.emphasized ? theme.textPrimary() : theme.textMuted());
    // drawFitted shrinks or elides text that is wider than its box, which happens mostly with
    // fitted labels.
    drawFitted(painter, axisFont(box.emphasized), box.rect, box.text);
  }
}

}  // namespace meterly
