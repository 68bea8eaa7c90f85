/*
 * Maps severities, verdict levels and categories to theme colours and symbol names, builds the
 * look of boxes inside a card and formats elapsed times, for the diagnostics cards to share. It
 * also defines the page's small widgets. SummaryChip and AdviceLine colour a capsule or tag with a
 * tint of one colour. LabelButton names its parts. CodeSpanLabel escapes each plain part before
 * joining them into rich text, with the code word in a span set in the system's fixed-pitch
 * family.
 */
#include "app/views/diagnostics/DiagnosisStyle.h"

#include <QFontDatabase>
#include <QPalette>

#include "app/views/AccountDetailsCard.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/Spinner.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "core/util/Fmt.h"

namespace meterly {

namespace DiagnosisStyle {

QColor severityColor(DiagnosticSeverity severity, const Theme& theme) {
  switch (severity) {
    case DiagnosticSeverity::pass:
      return theme.safe();
    case DiagnosticSeverity::info:
      return theme.info();
    case DiagnosticSeverity::warning:
      return theme.warning();
    case DiagnosticSeverity::danger:
      return theme.danger();
  }
  // Reached only for a value outside the four listed severities; it falls back to info's colour.
  return theme.info();
}

QColor verdictColor(DiagnosticVerdictLevel level, const Theme& theme) {
  switch (level) {
    case DiagnosticVerdictLevel::healthy:
      return theme.safe();
    case DiagnosticVerdictLevel::mild:
      return theme.warning();
    case DiagnosticVerdictLevel::degraded:
      return theme.danger();
  }
  return theme.safe();
}

QString severityIcon(DiagnosticSeverity severity) {
  switch (severity) {
    case DiagnosticSeverity::pass:
      return QStringLiteral("checkmark.circle.fill");
    case DiagnosticSeverity::info:
      return QStringLiteral("info.circle.fill");
    case DiagnosticSeverity::warning:
      return QStringLiteral("exclamationmark.triangle.fill");
    case DiagnosticSeverity::danger:
      return QStringLiteral("xmark.octagon.fill");
  }
  // Reached only for a value outside the listed severities; it falls back to the info symbol.
  return QStringLiteral("info.circle.fill");
}

QString categoryIcon(DiagnosticCategory category) {
  switch (category) {
    case DiagnosticCategory::network:
      return QStringLiteral("globe");
    case DiagnosticCategory::config:
      return QStringLiteral("slider.horizontal.3");
    case DiagnosticCategory::session:
      return QStringLiteral("brain.head.profile");
    case DiagnosticCategory::service:
      return QStringLiteral("antenna.radiowaves.left.and.right");
  }
  // An unlisted category gets an empty symbol name.
  return {};
}

bool isRaised(DiagnosticSeverity severity) {
  // Relies on the enum's declared order: warning and every severity declared after it count as
  // raised.
  return severity >= DiagnosticSeverity::warning;
}

SurfaceLook boxLook(const QColor& accent, bool raised, double outlineOpacity, const Theme& theme) {
  // A plain box keeps the inset row look unchanged; only a raised one has its fill and outline
  // replaced by the accent.
  SurfaceLook look = insetRowLook(theme);
  if (raised) {
    look.fill = theme.tint(accent, 0.12, 0.08);
    look.outline = withOpacity(accent, outlineOpacity);
  }
  return look;
}

QString elapsedText(std::int64_t milliseconds) {
  // The division is in floating point, so 2345 gives 2.345, written with one decimal as "2.3s".
  return qs(Fmt::fixed(static_cast<double>(milliseconds) / 1000.0, 1) + "s");
}

}  // namespace DiagnosisStyle

SummaryChip::SummaryChip(QWidget* parent)
    : PillLabel({}, panelFont(10, Weight::bold, true), {}, {}, 7, 2, parent) {}

void SummaryChip::setInput(const QString& label, const QColor& color, const Theme& theme) {
  setText(label);
  setColor(color);
  // The fill is a tint of the text's own colour, so each chip reads in one hue.
  setFill(theme.tint(color, 0.18, 0.12));
}

AdviceLine::AdviceLine(QWidget* parent) : QWidget(parent) {
  auto* line = hstack(this, 4);
  tag_ = new PillLabel(QStringLiteral("建议"), panelFont(9.5, Weight::bold), {}, {}, 4, 1);
  tag_->setObjectName("adviceTag");
  tag_->setRadius(3);
  // Top-aligned, so when the advice wraps the tag stays beside its first line.
  line->addWidget(tag_, 0, Qt::AlignTop);
  text_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  text_->setObjectName("advice");
  line->addWidget(text_, 1, Qt::AlignTop);
}

void AdviceLine::setInput(const QString& advice, const QColor& color, const Theme& theme) {
  tag_->setColor(color);
  tag_->setFill(theme.tint(color, 0.22, 0.14));
  text_->setText(advice);
  text_->setColor(theme.textPrimary());
}

LabelButton::LabelButton(double iconSize, const QFont& font, int padX, int padY, bool wide,
                         QWidget* parent)
    : SymbolTextButton(iconSize, font, padX, padY, wide, 4, parent) {
  // The names let each part be looked up by object name.
  spinner()->setObjectName("spinner");
  icon()->setObjectName("icon");
  text()->setObjectName("text");
}

CodeSpanLabel::CodeSpanLabel(const QFont& font, QWidget* parent) : QLabel(parent) {
  // Rich text is needed for the code span; interaction and link opening are off, so the label only
  // displays.
  setTextFormat(Qt::RichText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setOpenExternalLinks(false);
  setForegroundRole(QPalette::WindowText);
  setWordWrap(true);
  setFont(font);
}

void CodeSpanLabel::setParts(const QString& before, const QString& code, const QString& after) {
  const QString plain = before + code + after;
  // Compares the code word too: ("a","b","c") then ("ab","","c") read the same plain text but move
  // the code span, so the label is redrawn.
  if (plain == plain_ && code == code_) return;
  plain_ = plain;
  code_ = code;
  // The system's fixed-pitch face, by a name that cannot leave its quotes.
  QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  // Keeping only letters, digits, spaces and hyphens means the family name cannot close the quote
  // or the style attribute around it.
  family.removeIf([](QChar c) { return !(c.isLetterOrNumber() || c == u' ' || c == u'-'); });
  // Each part is escaped on its own, so the only markup in the result comes from these literals.
  setText(before.toHtmlEscaped() + QStringLiteral("<span style=\"font-family:'") + family +
          QStringLiteral("'\">") + code.toHtmlEscaped() + QStringLiteral("</span>") +
          after.toHtmlEscaped());
}

void CodeSpanLabel::setColor(const QColor& color) {
  // The colour goes into both WindowText and Text; color() reads WindowText back.
  if (color == this->color()) return;
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  setPalette(palette);
}

QColor CodeSpanLabel::color() const {
  return palette().color(QPalette::WindowText);
}

}  // namespace meterly
