/*
 * Builds the chart card of the token detail page: a header with an icon, a title and a two-segment
 * metric toggle, then either a wrapped notice or a readout strip above a bar chart. The card keeps
 * no hover, selection or metric of its own. Its toggle click and the chart's column enter, leave
 * and click signals are passed on as the card's own signals, and the owner answers by calling
 * setInput again. Each setInput call recolours every part from the theme and vendor and picks what
 * shows from the period report.
 */
#include "app/views/tokens/TokenChartCard.h"

#include <algorithm>

#include "app/views/AccountDetailsCard.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SegmentedControl.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/tokens/TokenBarChart.h"

namespace meterly {

// Six labels share one row, and setInput shows only the ones that fit the readout's kind. The
// flexible space pushes the value and activity labels to the right edge.
ChartReadoutStrip::ChartReadoutStrip(QWidget* parent) : Surface({}, parent) {
  auto* line = hstack(this, 5);
  line->setContentsMargins(7, 4, 7, 5);
  label_ = (new TextLabel({}, panelFont(10.5, Weight::semibold), {}))->oneLine();
  label_->setObjectName("label");
  label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  line->addWidget(label_);
  // The model's name comes from the logs: plain text, cut at its end, whole in its tooltip.
  model_ = (new TextLabel({}, panelFont(9.5, Weight::medium), {}))->oneLine(Qt::ElideRight)->toolTipWhenCut();
  model_->setObjectName("model");
  // With an Ignored width and stretch 1, the model label takes whatever width is left and elides,
  // rather than widening the strip.
  model_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  line->addWidget(model_, 1);
  peak_ = (new TextLabel({}, panelFont(10.5, Weight::medium, true), {}))->oneLine();
  peak_->setObjectName("peak");
  line->addWidget(peak_);
  noUsage_ = (new TextLabel({}, panelFont(10.5), {}))->oneLine();
  noUsage_->setObjectName("noUsage");
  line->addWidget(noUsage_);
  addFlexibleSpace(line, 4);
  value_ = (new TextLabel({}, panelFont(10.5, Weight::bold, true), {}))->oneLine();
  value_->setObjectName("value");
  value_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  line->addWidget(value_);
  activity_ = (new TextLabel({}, panelFont(10, Weight::medium, true), {}))->oneLine();
  activity_->setObjectName("activity");
  line->addWidget(activity_);
  // One height whichever texts show, so the chart below never moves under the pointer.
  int tallest = 0;
  // The loop measures every label, hidden ones included. For example, a tallest hint of 14 plus
  // the row's margins of 4 and 5 gives a fixed height of 23.
  for (TextLabel* label : {label_, model_, value_, peak_, activity_, noUsage_}) {
    tallest = std::max(tallest, label->sizeHint().height());
  }
  setFixedHeight(tallest + line->contentsMargins().top() + line->contentsMargins().bottom());
}

// Only the bucket kind tints the outline with the vendor accent at 42% opacity; peak and empty
// keep the plain hairline.
void ChartReadoutStrip::setInput(const TokenRules::Readout& readout, Vendor vendor, const Theme& theme) {
  using Kind = TokenRules::Readout::Kind;
  const QColor accent = theme.vendorAccent(vendor);
  SurfaceLook look;
  look.fill = theme.subtleBg();
  look.outline = readout.kind == Kind::bucket ? withOpacity(accent, 0.42) : theme.hairline();
  look.outlineWidth = 0.8;
  look.radius = 6;
  setLook(look);

  const bool bucket = readout.kind == Kind::bucket;
  label_->setVisible(bucket);
  // The model label also hides when the bucket has no top model, so no empty elided gap is left.
  model_->setVisible(bucket && !readout.detail.empty());
  value_->setVisible(bucket);
  peak_->setVisible(readout.kind == Kind::peak);
  activity_->setVisible(readout.kind == Kind::peak);
  noUsage_->setVisible(readout.kind == Kind::empty);
  // Only the labels shown for this kind get new text and colour; the hidden ones keep whatever
  // they held before.
  switch (readout.kind) {
    case Kind::bucket:
      label_->setText(qs(readout.title));
      label_->setColor(theme.textPrimary());
      model_->setText(qs(readout.detail));
      model_->setColor(theme.textSecondary());
      value_->setText(qs(readout.value));
      value_->setColor(accent);
      break;
    case Kind::peak:
      peak_->setText(qs(readout.title));
      peak_->setColor(theme.textSecondary());
      activity_->setText(qs(readout.detail));
      activity_->setColor(theme.textMuted());
      break;
    case Kind::empty:
      noUsage_->setText(qs(readout.title));
      noUsage_->setColor(theme.textMuted());
      break;
  }
}

TokenChartCard::TokenChartCard(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 8);
  // row() fills header through its out-parameter, and the lines after it add widgets to that
  // layout.
  QHBoxLayout* header = nullptr;
  stack->addWidget(row(6, &header));
  icon_ = new SymbolIcon(QStringLiteral("chart.bar.fill"), 11.5, {});
  icon_->setObjectName("icon");
  header->addWidget(icon_);
  title_ = new TextLabel(QStringLiteral("柱状图统计"), panelFont(12, Weight::semibold), {});
  title_->setObjectName("title");
  header->addWidget(title_);
  addFlexibleSpace(header);
  SegmentStyle style;
  style.fontSize = 10;
  style.padX = 7;
  style.padY = 2;
  style.spacing = 2;
  style.inset = 2;
  style.trackRadius = 6;
  style.trackOutlineWidth = 0.8;
  style.segmentRadius = 5;
  style.equalWidths = false;
  style.selectedShadow = false;
  style.quietTitles = true;
  // Segment positions must follow the order of allCases<TokenChartMetric>(). The naming loop below
  // and the click lambda both map a segment index to a metric through that order.
  toggle_ = new SegmentedControl(style, {QStringLiteral("Token"), QStringLiteral("费用")});
  toggle_->setObjectName("metricToggle");
  for (TokenChartMetric metric : allCases<TokenChartMetric>()) {
    toggle_->segment(static_cast<int>(metric))->setObjectName(qs(rawValue(metric)));
  }
  connect(toggle_, &SegmentedControl::segmentClicked, this, [this](int index) {
    // at() throws for an index outside the metric list rather than reading past it.
    emit metricClicked(allCases<TokenChartMetric>().at(static_cast<std::size_t>(index)));
  });
  header->addWidget(toggle_);

  notice_ = (new TextLabel(QStringLiteral("Anthropic Admin API 按自然日返回账单，请切换「周」或「月」查看每日柱状图。"),
                           panelFont(11), {}))
                ->wrapping();
  notice_->setObjectName("notice");
  notice_->setContentsMargins(0, 4, 0, 4);
  stack->addWidget(notice_);

  readout_ = new ChartReadoutStrip;
  readout_->setObjectName("readout");
  stack->addWidget(readout_);
  chart_ = new TokenBarChart;
  chart_->setObjectName("chart");
  stack->addWidget(chart_);
  connect(chart_, &TokenBarChart::columnEntered, this, &TokenChartCard::columnEntered);
  connect(chart_, &TokenBarChart::columnLeft, this, &TokenChartCard::columnLeft);
  connect(chart_, &TokenBarChart::columnClicked, this, &TokenChartCard::columnClicked);
}

// pad and the theme colours are applied on every call, so a theme change takes effect on the next
// setInput.
void TokenChartCard::setInput(const TokenPeriodReport& period, TokenChartMetric metric,
                              std::optional<int> selected, std::optional<int> hovered, Vendor vendor,
                              const Theme& theme) {
  setLook(cardLook(theme));
  pad(10, 10);
  const QColor accent = theme.vendorAccent(vendor);
  icon_->setColor(accent);
  title_->setColor(theme.textPrimary());
  toggle_->setInput(static_cast<int>(metric), theme, accent);

  // When the day has no hourly figures, only the notice shows. The early return leaves the hidden
  // readout and chart with their last contents.
  const bool notice = period.isHourlyUnsupported;
  notice_->setVisible(notice);
  readout_->setVisible(!notice);
  chart_->setVisible(!notice);
  if (notice) {
    notice_->setColor(theme.textSecondary());
    return;
  }
  // Hover wins over selection: hovered 3 and selected 5 gives 3; no hover and selected 5 gives 5.
  const std::optional<int> active = TokenRules::activeIndex(hovered, selected);
  // bucketAt yields null for an index outside the buckets, and then the readout falls back to the
  // peak or the empty text.
  readout_->setInput(TokenRules::readout(period, TokenRules::bucketAt(period, active), metric), vendor, theme);
  chart_->setInput(TokenBarChartInput::make(period, metric, active, vendor, theme));
}

}  // namespace meterly
