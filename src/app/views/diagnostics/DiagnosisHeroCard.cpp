#include "app/views/diagnostics/DiagnosisHeroCard.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/platform/Clipboard.h"
#include "app/views/AccountDetailsCard.h"
#include "app/views/PanelHeader.h"
#include "app/views/diagnostics/DiagnosisStyle.h"
#include "app/views/kit/CopiedMark.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {
namespace {

constexpr double kRingLine = 5.5;
// The free room kept between the number's glyphs and the ring's inner edge, and between the
// number and "分" under it.
constexpr double kRingClearance = 1.5;
constexpr double kUnitGap = 2.5;
// The score's font size, and the smallest it may shrink to when a score has more digits.
constexpr double kScoreSize = 17;
constexpr double kSmallestScoreSize = 10;

// Whether a box centred on the ring's centre lies inside a circle of radius `radius`.
bool fitsCircle(const QSizeF& box, double radius) {
  return std::hypot(box.width() / 2, box.height() / 2) <= radius;
}

// Places a one-line label so that the glyphs of its text (their tight box, not the font's line
// box) are centred on `centre`; the glyph box in ring coordinates.
QRectF placeGlyphs(TextLabel* label, const QPointF& centre) {
  const QFontMetricsF metrics(label->font());
  const QRectF glyphs = metrics.tightBoundingRect(label->text());  // about the baseline origin
  // The label draws its text from its top-left corner, the baseline an ascent below the top.
  const QPointF origin(std::round(centre.x() - glyphs.center().x()),
                       std::round(centre.y() - glyphs.center().y() - metrics.ascent()));
  label->setGeometry(QRect(origin.toPoint(),
                           QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(label->text()))) + 2,
                                 static_cast<int>(std::ceil(metrics.height())))));
  return glyphs.translated(origin + QPointF(0, metrics.ascent()));
}

}  // namespace

ScoreRing::ScoreRing(QWidget* parent) : QWidget(parent) {
  setFixedSize(side, side);
  // Placed by hand (placeLabels): the number's glyphs sit in the middle of the ring.
  score_ = (new TextLabel({}, panelFont(kScoreSize, Weight::bold, true), {}, this))->oneLine(Qt::ElideNone);
  score_->setObjectName("score");
  score_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  unit_ = (new TextLabel(QStringLiteral("分"), panelFont(9, Weight::medium), {}, this))->oneLine(Qt::ElideNone);
  unit_->setObjectName("unit");
  unit_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  placeLabels();
}

double ScoreRing::innerRadius() { return side / 2.0 - kRingLine; }

void ScoreRing::placeLabels() {
  const QPointF centre(side / 2.0, side / 2.0);
  // The largest size up to the usual one at which the number's glyphs clear the ring.
  QFont font = panelFont(kScoreSize, Weight::bold, true);
  const double usual = font.pointSizeF();
  for (double size = kScoreSize;; size -= 0.5) {
    font.setPointSizeF(usual * size / kScoreSize);
    const QSizeF glyphs = QFontMetricsF(font).tightBoundingRect(score_->text()).size();
    if (size <= kSmallestScoreSize || fitsCircle(glyphs, innerRadius() - kRingClearance)) break;
  }
  if (font != score_->font()) score_->setFont(font);
  scoreGlyphs_ = placeGlyphs(score_, centre);
  // "分" under the number, in the room the ring leaves below it.
  const QRectF unitGlyphs = QFontMetricsF(unit_->font()).tightBoundingRect(unit_->text());
  placeGlyphs(unit_, QPointF(centre.x(), scoreGlyphs_.bottom() + kUnitGap + unitGlyphs.height() / 2));
}

double ScoreRing::fraction(int score) {
  return std::clamp(score, 0, 100) / 100.0;
}

void ScoreRing::setInput(int score, const QColor& color, const Theme& theme) {
  const double f = fraction(score);
  if (f != fraction_ || color != color_ || theme.trackBg() != track_) {
    fraction_ = f;
    color_ = color;
    track_ = theme.trackBg();
    update();
  }
  // The label shows the score as it is, also outside 0...100.
  const QString text = QString::number(score);
  if (text != score_->text()) {
    score_->setText(text);
    placeLabels();
  }
  score_->setColor(color);
  unit_->setColor(theme.textMuted());
}

void ScoreRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double half = kRingLine / 2;
  const QRectF circle = QRectF(rect()).adjusted(half, half, -half, -half);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(track_, kRingLine));
  painter.drawEllipse(circle);
  if (fraction_ <= 0) return;
  painter.setPen(QPen(color_, kRingLine, Qt::SolidLine, Qt::RoundCap));
  // From the top, clockwise (Qt counts angles anticlockwise in 1/16 degrees).
  painter.drawArc(circle, 90 * 16, -static_cast<int>(std::lround(fraction_ * 360 * 16)));
}

SurfaceLook DiagnosisHeroCard::outlineLook(DiagnosticVerdictLevel level, const Theme& theme) {
  SurfaceLook look = cardLook(theme);
  look.outline = withOpacity(DiagnosisStyle::verdictColor(level, theme),
                             level == DiagnosticVerdictLevel::healthy ? 0.25 : 0.48);
  look.outlineWidth = 1.2;
  return look;
}

DiagnosisHeroCard::DiagnosisHeroCard(QWidget* parent)
    : Surface({}, parent), copied_(new CopiedMark(copiedMs, this)) {
  connect(copied_, &CopiedMark::changed, this, &DiagnosisHeroCard::showCopyState);

  auto* stack = vstack(this, 9);

  // Head: the ring beside the verdict.
  QHBoxLayout* head = nullptr;
  stack->addWidget(row(11, &head));
  ring_ = new ScoreRing;
  ring_->setObjectName("ring");
  head->addWidget(ring_, 0, Qt::AlignVCenter);
  QVBoxLayout* text = nullptr;
  QWidget* column = meterly::column(3, &text);
  head->addWidget(column, 1, Qt::AlignVCenter);
  QHBoxLayout* titleLine = nullptr;
  text->addWidget(row(5, &titleLine));
  title_ = (new TextLabel({}, panelFont(13.5, Weight::bold), {}))->oneLine(Qt::ElideRight);
  title_->setObjectName("title");
  titleLine->addWidget(title_);
  addFlexibleSpace(titleLine, 2);
  time_ = new TextLabel({}, panelFont(10, Weight::medium, true), {});
  time_->setObjectName("time");
  titleLine->addWidget(time_);
  subtitle_ = (new TextLabel({}, panelFont(11), {}))->wrapping();
  subtitle_->setObjectName("subtitle");
  text->addWidget(subtitle_);

  // The counts.
  QHBoxLayout* chips = nullptr;
  stack->addWidget(row(5, &chips));
  dangerChip_ = new SummaryChip;
  dangerChip_->setObjectName("dangerChip");
  warningChip_ = new SummaryChip;
  warningChip_->setObjectName("warningChip");
  passChip_ = new SummaryChip;
  passChip_->setObjectName("passChip");
  for (SummaryChip* chip : {dangerChip_, warningChip_, passChip_}) chips->addWidget(chip);
  chips->addStretch();

  // The buttons: re-run takes what the copy button leaves.
  QHBoxLayout* buttons = nullptr;
  stack->addWidget(row(6, &buttons));
  rerun_ = new LabelButton(10.5, panelFont(11.5, Weight::semibold), 0, 6, true);
  rerun_->setObjectName("rerun");
  buttons->addWidget(rerun_, 1);
  copy_ = new LabelButton(10, panelFont(11.5, Weight::medium), 10, 6, false);
  copy_->setObjectName("copy");
  buttons->addWidget(copy_);

  connect(rerun_, &QAbstractButton::clicked, this, &DiagnosisHeroCard::rerunClicked);
  connect(copy_, &QAbstractButton::clicked, this, &DiagnosisHeroCard::copy);
  setInput(input_);
}

void DiagnosisHeroCard::setInput(const HeroCardInput& input) {
  input_ = input;
  const Theme& theme = input.theme;
  const DiagnosticReport& report = input.report;
  setLook(outlineLook(report.level, theme));
  pad(11, 11);

  const QColor verdict = DiagnosisStyle::verdictColor(report.level, theme);
  ring_->setInput(report.score, verdict, theme);
  title_->setText(qs(report.verdictTitle));
  title_->setColor(theme.textPrimary());
  time_->setText(PanelHeader::timeOfDay(report.checkedAt));
  time_->setColor(theme.textMuted());
  subtitle_->setText(qs(report.verdictSubtitle));
  subtitle_->setColor(theme.textSecondary());

  const int dangers = report.dangerCount();
  const int warnings = report.warningCount();
  dangerChip_->setInput(QStringLiteral("异常 %1").arg(dangers),
                        dangers >= 1 ? theme.danger() : theme.textMuted(), theme);
  warningChip_->setInput(QStringLiteral("风险 %1").arg(warnings),
                         warnings >= 1 ? theme.warning() : theme.textMuted(), theme);
  passChip_->setInput(QStringLiteral("通过 %1").arg(report.passCount()), theme.safe(), theme);

  showRerunState();
  showCopyState();
}

void DiagnosisHeroCard::showRerunState() {
  const Theme& theme = input_.theme;
  SurfaceLook look;
  look.radius = 6;
  look.fill = theme.ctaBlue();
  rerun_->setLook(look);
  rerun_->setEnabled(!input_.busy);
  rerun_->setLabel(QStringLiteral("arrow.clockwise"),
                   input_.busy ? QStringLiteral("体检中…") : QStringLiteral("重新体检"),
                   theme.white(), input_.busy);
}

void DiagnosisHeroCard::showCopyState() {
  const Theme& theme = input_.theme;
  SurfaceLook look;
  look.radius = 6;
  look.fill = theme.quietFill();
  look.outline = theme.hairline();
  copy_->setLook(look);
  const bool copied = isCopied();
  copy_->setLabel(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                  copied ? QStringLiteral("已复制") : QStringLiteral("复制诊断单"),
                  copied ? theme.safe() : theme.textPrimary());
}

bool DiagnosisHeroCard::isCopied() const { return copied_->isOn(); }

void DiagnosisHeroCard::copy() {
  // The report on screen, with the latest finished probe (also while a new one runs).
  Clipboard::copyText(input_.report.exportText(input_.probe));
  // A second click starts the 1.6 s over instead of being cut short by the first.
  copied_->mark();
  emit reportCopied();
}

void DiagnosisHeroCard::resetCopied() { copied_->reset(); }

}  // namespace meterly
