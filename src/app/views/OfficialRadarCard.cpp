/*
 * Builds and fills the card that shows one vendor's reset-radar snapshot, along with the
 * ProbabilityBar row it stacks three of. The constructor makes every child widget once, in the
 * order the build helpers are called. It then calls setInput with a default input, so the card
 * starts with no snapshot. Each later setInput copies the input into input_, and each show helper
 * derives visibility, text and colours from it again. The link buttons' click handlers, the 60-s
 * ticker and the outline fade all read input_, so they always see the latest snapshot and theme.
 * The outline lights at once when highlighted and fades out through fade_ when the highlight is
 * dropped.
 */
#include "app/views/OfficialRadarCard.h"

#include <QEasingCurve>
#include <QStringList>
#include <QVariantAnimation>

#include "app/TrackedLinks.h"
#include "app/views/AccountDetailsCard.h"
#include "app/views/kit/CapsuleBar.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/LoadingRow.h"
#include "base/ShownTextForms.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/Ticker.h"
#include "core/util/Fmt.h"

namespace meterly {
namespace {

// A plain text button; its text label goes to `text`.
HoverButton* linkButton(TextLabel** text) {
  auto* button = new HoverButton;
  *text = new TextLabel({}, panelFont(10.5, Weight::medium), {});
  (*text)->setObjectName("text");
  hstack(button, 0)->addWidget(*text);
  // A Fixed size policy keeps the button at its label's size instead of stretching beside a
  // flexible space.
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

// A caption, a flexible space and a value.
QWidget* timeRow(const QString& caption, const char* name, TextLabel** captionLabel,
                 TextLabel** value) {
  QHBoxLayout* line = nullptr;
  // row() returns the host widget and, through `line`, its horizontal layout; the flexible space
  // pushes the value to the trailing edge.
  QWidget* host = row(5, &line);
  host->setObjectName(name);
  *captionLabel = new TextLabel(caption, panelFont(11.5), {});
  line->addWidget(*captionLabel);
  addFlexibleSpace(line);
  *value = new TextLabel({}, panelFont(11.5, Weight::semibold, true), {});
  (*value)->setObjectName("value");
  line->addWidget(*value);
  return host;
}

}  // namespace

// Active and low share the safe colour; the return after the switch covers a value outside the
// listed levels.
QColor OfficialRadarCard::levelColor(RadarLevel level, const Theme& theme) {
  switch (level) {
    case RadarLevel::active: return theme.safe();
    case RadarLevel::high: return theme.warning();
    case RadarLevel::medium: return theme.info();
    case RadarLevel::low: return theme.safe();
    case RadarLevel::info: return theme.textMuted();
  }
  return theme.textMuted();
}

QColor OfficialRadarCard::probabilityColor(double percent, const Theme& theme) {
  // The thresholds work on the clamped value: 70 and up is warning, 40 up to below 70 is info, and
  // lower is safe, so 39.9 is safe and 40 is info.
  const double p = clampPercent(percent);
  if (p >= 70) return theme.warning();
  if (p >= 40) return theme.info();
  return theme.safe();
}

QColor OfficialRadarCard::statusDotColor(const OfficialServiceStatus& status, const Theme& theme) {
  // Safe only when the indicator is exactly "none" and no component is degraded; "none" with
  // degraded components falls through to danger, as does every indicator other than "minor".
  if (status.indicator == "none" && status.degradedComponents.empty()) return theme.safe();
  if (status.indicator == "minor") return theme.warning();
  return theme.danger();
}

SurfaceLook OfficialRadarCard::outlineLook(bool highlighted, const Theme& theme) {
  // Starts from the theme's card look and, when highlighted, swaps in the info colour and a 1.8
  // width; the fade animates between these two results.
  SurfaceLook look = cardLook(theme);
  if (highlighted) {
    look.outline = theme.info();
    look.outlineWidth = 1.8;
  }
  return look;
}

// Builds a label-and-value line over a CapsuleBar; texts and colours stay empty until setInput.
ProbabilityBar::ProbabilityBar(QWidget* parent) : QWidget(parent) {
  auto* stack = vstack(this, 3);
  QHBoxLayout* line = nullptr;
  stack->addWidget(row(6, &line));
  label_ = (new TextLabel({}, panelFont(11.5), {}))->oneLine();
  label_->setObjectName("label");
  line->addWidget(label_);
  addFlexibleSpace(line);
  value_ = new TextLabel({}, panelFont(11.5, Weight::bold, true), {});
  value_->setObjectName("value");
  line->addWidget(value_);
  bar_ = new CapsuleBar(6, {}, {}, 0);
  bar_->setObjectName("bar");
  stack->addWidget(bar_);
}

ProbabilityBar::ProbabilityBar(const QString& label, double percent, const Theme& theme,
                               QWidget* parent)
    : ProbabilityBar(parent) {
  setInput(label, percent, theme);
}

void ProbabilityBar::setInput(const QString& label, double percent, const Theme& theme) {
  // The percent is clamped once, and that value drives the colour, the shown figure and the bar
  // fill; the colour comes from the unrounded value, not from the figure roundAway produces.
  const double p = clampPercent(percent);
  const QColor color = OfficialRadarCard::probabilityColor(p, theme);
  label_->setText(label);
  label_->setColor(theme.textSecondary());
  value_->setText(QString::number(roundAway(p)) + QStringLiteral("%"));
  value_->setColor(color);
  bar_->setColors(theme.trackBg(), color);
  bar_->setPercent(p);
}

OfficialRadarCard::OfficialRadarCard(QWidget* parent)
    : Surface({}, parent), fade_(new QVariantAnimation(this)) {
  fade_->setObjectName("highlightFade");
  // Runs from 0 to 1 over highlightFadeMs with ease-out; t = 0 is the lit outline and t = 1 the
  // plain one.
  fade_->setDuration(highlightFadeMs);
  fade_->setEasingCurve(QEasingCurve::OutQuad);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  // Each frame rebuilds both looks from input_.theme, so a theme change that arrives mid-fade is
  // taken up by the next frame.
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const SurfaceLook lit = outlineLook(true, input_.theme);
    const SurfaceLook plain = outlineLook(false, input_.theme);
    const double t = value.toDouble();
    // A per-channel linear mix, rounded by adding 0.5 before truncation: a = 0, b = 10, t = 0.25
    // gives 3.0, stored as 3.
    const auto mix = [t](int a, int b) { return static_cast<int>(a + (b - a) * t + 0.5); };
    SurfaceLook look = plain;
    look.outline = QColor(mix(lit.outline.red(), plain.outline.red()),
                          mix(lit.outline.green(), plain.outline.green()),
                          mix(lit.outline.blue(), plain.outline.blue()),
                          mix(lit.outline.alpha(), plain.outline.alpha()));
    look.outlineWidth = lit.outlineWidth + (plain.outlineWidth - lit.outlineWidth) * t;
    setLook(look);
  });
  // The build order fixes the top-to-bottom order of the parts in the card.
  auto* stack = vstack(this, 8);
  buildHeader(stack);
  buildLoadingRow(stack);
  error_ = (new TextLabel({}, panelFont(11.5), {}))->wrapping();
  error_->setObjectName("error");
  stack->addWidget(error_);
  buildChances(stack);
  buildTimes(stack);
  signalNote_ = (new TextLabel({}, panelFont(11), {}))->wrapping();
  signalNote_->setObjectName("signalNote");
  stack->addWidget(signalNote_);
  buildStatusBlock(stack);
  buildSourceRow(stack);
  // The ticker is parented to the card; each tick only reformats the two time labels against the
  // current clock.
  new Ticker(60, [this] { redrawTimes(); }, this);
  // Fills every part from the default input, whose radar is absent, so the card opens with the
  // loading row and no badge.
  setInput(input_);
}

OfficialRadarCard::OfficialRadarCard(Vendor vendor, const std::optional<OfficialRadarSnapshot>& radar,
                                     bool highlighted, const Theme& theme, QWidget* parent)
    : OfficialRadarCard(parent) {
  setInput({vendor, radar, highlighted, theme});
}

void OfficialRadarCard::buildHeader(QVBoxLayout* stack) {
  QHBoxLayout* header = nullptr;
  stack->addWidget(row(6, &header));
  icon_ = new SymbolIcon(QStringLiteral("antenna.radiowaves.left.and.right"), 12, {});
  icon_->setObjectName("icon");
  header->addWidget(icon_);
  title_ = new TextLabel(QStringLiteral("第三方官方重置查询"), panelFont(12.5, Weight::semibold), {});
  header->addWidget(title_);
  addFlexibleSpace(header);
  // The verdict may be longer than the room beside the title: cut, with the whole as tooltip.
  badge_ = new PillLabel({}, panelFont(10, Weight::bold), {}, {}, 6, 2);
  badge_->setObjectName("badge");
  badge_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  badge_->toolTipWhenCut();
  header->addWidget(badge_);
}

void OfficialRadarCard::buildLoadingRow(QVBoxLayout* stack) {
  loading_ = new LoadingRow(QStringLiteral("正在查询第三方重置雷达…"), 11.5, 2);
  loading_->setObjectName("loading");
  stack->addWidget(loading_);
}

void OfficialRadarCard::buildChances(QVBoxLayout* stack) {
  QVBoxLayout* bars = nullptr;
  // column() returns the container and, through `bars`, its vertical layout; the bars go in as
  // short, 24 h, 48 h.
  chances_ = column(6, &bars);
  chances_->setObjectName("chances");
  shortBar_ = new ProbabilityBar;
  bar24h_ = new ProbabilityBar;
  bar48h_ = new ProbabilityBar;
  for (ProbabilityBar* bar : {shortBar_, bar24h_, bar48h_}) bars->addWidget(bar);
  stack->addWidget(chances_);
}

void OfficialRadarCard::buildTimes(QVBoxLayout* stack) {
  // The row widgets are kept so showTimes can hide a whole line, caption included.
  lastResetRow_ = timeRow(QStringLiteral("上次官方重置"), "lastReset", &lastResetCaption_, &lastReset_);
  stack->addWidget(lastResetRow_);
  nextResetRow_ = timeRow(QStringLiteral("预测重置窗口"), "nextReset", &nextResetCaption_, &nextReset_);
  stack->addWidget(nextResetRow_);
}

// An inset block: a dot, the one-line summary and the status-page link on top, then the incident
// title and the degraded components on wrapping lines.
void OfficialRadarCard::buildStatusBlock(QVBoxLayout* stack) {
  status_ = new Surface({});
  status_->setObjectName("status");
  auto* lines = vstack(status_, 3);
  QHBoxLayout* first = nullptr;
  lines->addWidget(row(6, &first));
  statusDot_ = new Surface({});
  statusDot_->setObjectName("dot");
  statusDot_->setFixedSize(7, 7);
  first->addWidget(statusDot_);
  statusSummary_ = (new TextLabel({}, panelFont(11.5, Weight::medium), {}))->oneLine();
  statusSummary_->setObjectName("summary");
  statusSummary_->toolTipWhenCut();
  first->addWidget(statusSummary_);
  addFlexibleSpace(first);
  statusPage_ = linkButton(&statusPageText_);
  statusPage_->setObjectName("statusPage");
  statusPageText_->setText(QStringLiteral("状态页 ↗"));
  statusPage_->setAccessibleName(statusPageText_->text());
  connect(statusPage_, &QAbstractButton::clicked, this, [this] {
    // Checks the whole optional chain again at click time, because input_ may have changed since
    // the button was last shown.
    if (input_.radar && input_.radar->serviceStatus && input_.radar->serviceStatus->pageURL) {
      openWebPage(*input_.radar->serviceStatus->pageURL);
    }
  });
  first->addWidget(statusPage_);
  incident_ = (new TextLabel({}, panelFont(11), {}))->wrapping();
  incident_->setObjectName("incident");
  lines->addWidget(incident_);
  components_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  components_->setObjectName("components");
  lines->addWidget(components_);
  stack->addWidget(status_);
}

void OfficialRadarCard::buildSourceRow(QVBoxLayout* stack) {
  QHBoxLayout* line = nullptr;
  source_ = row(0, &line);
  source_->setObjectName("source");
  addFlexibleSpace(line);
  sourceLink_ = linkButton(&sourceText_);
  connect(sourceLink_, &QAbstractButton::clicked, this, [this] {
    // The same click-time guard as the status-page link: nothing opens without a source URL.
    if (input_.radar && input_.radar->sourceURL) openWebPage(*input_.radar->sourceURL);
  });
  line->addWidget(sourceLink_);
  stack->addWidget(source_);
}

void OfficialRadarCard::setInput(const RadarCardInput& input) {
  // Read before input_ is overwritten, because showOutline needs it to tell a highlight being
  // dropped from one that was never on.
  const bool wasHighlighted = input_.highlighted;
  input_ = input;
  showOutline(wasHighlighted);
  pad(11, 11);
  showHeader();
  const std::optional<OfficialRadarSnapshot>& radar = input_.radar;
  const Theme& theme = input_.theme;
  // The error line shows only when a snapshot carries an error message; with no snapshot its text
  // is emptied.
  error_->setVisible(radar && radar->errorMessage);
  error_->setText(radar ? qs(radar->errorMessage) : QString());
  error_->setColor(theme.warning());
  showChances();
  showTimes();
  signalNote_->setVisible(radar && radar->signalNote);
  signalNote_->setText(radar ? qs(radar->signalNote) : QString());
  signalNote_->setColor(theme.textMuted());
  showStatus();
  showSource();
}

void OfficialRadarCard::showOutline(bool wasHighlighted) {
  if (input_.highlighted) {
    // Stops any running fade so its next frame cannot overwrite the lit look.
    fade_->stop();
    setLook(outlineLook(true, input_.theme));
  } else if (wasHighlighted) {
    fade_->start();  // from the lit outline to the plain one
  } else if (fade_->state() != QAbstractAnimation::Running) {
    setLook(outlineLook(false, input_.theme));
  }
}

void OfficialRadarCard::showHeader() {
  const std::optional<OfficialRadarSnapshot>& radar = input_.radar;
  const Theme& theme = input_.theme;
  // Without a snapshot, the icon and badge use the info colour; otherwise they use the radar
  // level's colour.
  const QColor tone = radar ? levelColor(radar->level, theme) : theme.info();
  icon_->setColor(tone);
  title_->setColor(theme.textPrimary());
  badge_->setVisible(radar.has_value());
  badge_->setText(radar ? qs(radar->verdict) : QString());
  badge_->setColor(tone);
  badge_->setFill(theme.tint(tone, 0.2, 0.13));
  // The loading row and the badge never show together: the loading row shows before the first
  // snapshot and the badge after it.
  loading_->setVisible(!radar);
  loading_->setColor(theme.textSecondary());
}

void OfficialRadarCard::showChances() {
  const std::optional<OfficialRadarSnapshot>& radar = input_.radar;
  const Theme& theme = input_.theme;
  // The short bar needs both its label and its percent; the 24 h and 48 h bars need only a
  // percent, since their captions are fixed.
  const bool shortShown = radar && radar->probShortLabel && radar->probShortPercent;
  const bool shown24h = radar && radar->prob24hPercent;
  const bool shown48h = radar && radar->prob48hPercent;
  chances_->setVisible(radar && (radar->probShortPercent || radar->prob24hPercent || radar->prob48hPercent));
  shortBar_->setVisible(shortShown);
  bar24h_->setVisible(shown24h);
  bar48h_->setVisible(shown48h);
  // Only shown bars are refilled; a hidden bar keeps its earlier text until it shows again.
  if (shortShown) shortBar_->setInput(qs(*radar->probShortLabel), *radar->probShortPercent, theme);
  if (shown24h) bar24h_->setInput(QStringLiteral("24 小时内官方重置概率"), *radar->prob24hPercent, theme);
  if (shown48h) bar48h_->setInput(QStringLiteral("48 小时内官方重置概率"), *radar->prob48hPercent, theme);
}

void OfficialRadarCard::showTimes() {
  const std::optional<OfficialRadarSnapshot>& radar = input_.radar;
  const Theme& theme = input_.theme;
  lastResetRow_->setVisible(radar && radar->lastResetAt);
  nextResetRow_->setVisible(radar && radar->nextEstimatedAt);
  lastResetCaption_->setColor(theme.textSecondary());
  nextResetCaption_->setColor(theme.textSecondary());
  lastReset_->setColor(theme.textPrimary());
  nextReset_->setColor(theme.info());
  // Fills the time texts now instead of waiting for the next tick.
  redrawTimes();
}

void OfficialRadarCard::showStatus() {
  const std::optional<OfficialRadarSnapshot>& radar = input_.radar;
  const Theme& theme = input_.theme;
  status_->setVisible(radar && radar->serviceStatus);
  // With no status, the block stays hidden and its labels keep whatever the last status set.
  if (!radar || !radar->serviceStatus) return;
  const OfficialServiceStatus& status = *radar->serviceStatus;
  const QColor dot = statusDotColor(status, theme);
  status_->setLook(insetRowLook(theme));
  status_->pad(8, 6);
  statusDot_->setLook(SurfaceLook{dot, Qt::transparent, 0, 0, true});
  statusSummary_->setText(QStringLiteral("官方服务：") + qs(status.summary));
  statusSummary_->setColor(theme.textPrimary());
  statusPage_->setVisible(status.pageURL.has_value());
  statusPageText_->setColor(theme.info());
  // An incident title that is present but empty counts as no incident.
  const bool incident = status.incidentTitle && !status.incidentTitle->empty();
  incident_->setVisible(incident);
  incident_->setText(incident ? qs(*status.incidentTitle) : QString());
  incident_->setColor(dot);
  QStringList names;
  for (const std::string& name : status.degradedComponents) names << qs(name);
  // The prefix is set even when no component is degraded, but the line is then hidden.
  components_->setVisible(!names.isEmpty());
  components_->setText(QStringLiteral("异常组件：") + names.join(QStringLiteral("、")));
  components_->setColor(dot);
}

void OfficialRadarCard::showSource() {
  const std::optional<OfficialRadarSnapshot>& radar = input_.radar;
  // The row needs both a name and a URL; otherwise it is hidden and its text is left as it was.
  const bool shown = radar && radar->sourceName && radar->sourceURL;
  source_->setVisible(shown);
  if (!shown) return;
  sourceText_->setText(QStringLiteral("数据来源：") + qs(inSentence(*radar->sourceName)) +
                       QStringLiteral(" ↗"));
  sourceText_->setColor(input_.theme.info());
  // The link draws its text itself: a screen reader is told it as the link's name.
  if (sourceLink_->accessibleName() != sourceText_->text()) {
    sourceLink_->setAccessibleName(sourceText_->text());
  }
}

QString OfficialRadarCard::lastResetText() const {
  // redrawTimes never clears a label whose date is absent, so the label may hold text from an
  // earlier snapshot; the getter returns an empty string in that case instead.
  return input_.radar && input_.radar->lastResetAt ? lastReset_->text() : QString();
}

QString OfficialRadarCard::nextResetText() const {
  return input_.radar && input_.radar->nextEstimatedAt ? nextReset_->text() : QString();
}

void OfficialRadarCard::redrawTimes() {
  if (!input_.radar) return;
  // One clock reading is shared, so both lines are formatted against the same instant; without a
  // snapshot nothing is touched.
  const Date now = PanelClock::now();
  if (input_.radar->lastResetAt) lastReset_->setText(qs(Fmt::relativePast(*input_.radar->lastResetAt, now)));
  if (input_.radar->nextEstimatedAt) nextReset_->setText(qs(Fmt::resetText(*input_.radar->nextEstimatedAt, now)));
}

}  // namespace meterly
