#include "app/views/kit/TextLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace meterly {
namespace {

// The text as a text layout takes it: a line break is a line separator, as for QPainter::drawText.
QString layoutText(QString text) {
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return text;
}

// Breaks a layout into lines of `width`, spaced as QPainter::drawText spaces them; the height of
// the lines.
qreal breakLines(QTextLayout& layout, qreal width, qreal leading) {
  qreal y = 0;
  bool first = true;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    if (!first) y += leading;
    first = false;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

// Between words, and inside a word that is longer than the line.
QTextOption wrappingOption(Qt::Alignment horizontal, Qt::LayoutDirection direction) {
  QTextOption option(horizontal);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(direction);
  return option;
}

// Whether a label wraps a text of its own (else it stays on one line, cut or not): an empty one
// is left to QLabel, which keeps it a line's room.
bool wraps(const TextLabel& label) {
  return !label.isOneLine() && label.wordWrap() && !label.text().isEmpty();
}

}  // namespace

TextLabel::TextLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // Inside a button a label would otherwise draw in the button's text colour.
  setForegroundRole(QPalette::WindowText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setFont(font);
  setText(text);
  setColor(color);
}

void TextLabel::setText(const QString& text) {
  if (text != this->text()) QLabel::setText(text);
}

void TextLabel::setColor(const QColor& color) {
  if (color == this->color() && palette().color(QPalette::Text) == color) return;
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  setPalette(palette);
  update();
}

QColor TextLabel::color() const { return palette().color(QPalette::WindowText); }

TextLabel* TextLabel::wrapping() {
  oneLine_ = false;
  // QLabel marks its size policy as height-for-width itself.
  setWordWrap(true);
  updateGeometry();
  return this;
}

TextLabel* TextLabel::oneLine(Qt::TextElideMode elide, double minScale) {
  oneLine_ = true;
  elide_ = elide;
  minScale_ = minScale <= 0 || minScale > 1 ? 1.0 : minScale;
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  updateGeometry();
  return this;
}

QString TextLabel::formAt(int) const { return text(); }

QFont TextLabel::fittedFont(const QString& form, int width) const {
  QFont fitted = font();
  if (minScale_ >= 1.0 || width <= 0) return fitted;
  const double natural = QFontMetricsF(fitted).horizontalAdvance(form);
  if (natural <= width) return fitted;
  const double scale = std::max(minScale_, static_cast<double>(width) / natural);
  fitted.setPointSizeF(font().pointSizeF() * scale);
  // Rounding of the scaled face may still overflow by a pixel; the elision takes care of it.
  return fitted;
}

QString TextLabel::shownText() const {
  if (!oneLine_) return text();
  const int width = contentsRect().width();
  const QString form = formAt(width);
  return QFontMetricsF(fittedFont(form, width)).elidedText(form, elide_, width);
}

TextLabel* TextLabel::toolTipWhenCut() {
  toolTipWhenCut_ = true;
  return this;
}

bool TextLabel::event(QEvent* event) {
  // Asked only when the pointer rests on the label, so the width is the one drawn.
  if (toolTipWhenCut_ && event->type() == QEvent::ToolTip) setPlainToolTip(this, isCut() ? text() : QString());
  return QLabel::event(event);
}

QSize TextLabel::wrappedSize(int width) const {
  const QString text = this->text();
  if (text != measured_.text || font() != measured_.font) {
    measured_ = Measured{};
    measured_.text = text;
    measured_.font = font();
  }
  for (const auto& [at, size] : measured_.sizes) {
    if (at == width) return size;
  }
  QTextLayout layout(layoutText(text), font());
  layout.setTextOption(wrappingOption(Qt::AlignLeft, layoutDirection()));
  const qreal height = breakLines(layout, width, QFontMetricsF(font()).leading());
  qreal widest = 0;
  for (int i = 0; i < layout.lineCount(); ++i) widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
  const QSize size(static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(height)));
  measured_.sizes[measured_.next] = {width, size};
  measured_.next = (measured_.next + 1) % measured_.sizes.size();
  return size;
}

QSize TextLabel::wrappedExtra() const {
  const QMargins margins = contentsMargins();
  return {margins.left() + margins.right() + 2 * margin(), margins.top() + margins.bottom() + 2 * margin()};
}

int TextLabel::heightForWidth(int width) const {
  if (!wraps(*this)) return QLabel::heightForWidth(width);
  const QSize extra = wrappedExtra();
  return wrappedSize(std::max(0, width - extra.width())).height() + extra.height();
}

QSize TextLabel::sizeHint() const {
  if (wraps(*this)) {
    // A width that reads well: up to 80 characters, narrower for a short text, as QLabel picks it.
    const QFontMetrics metrics(font());
    const int lineSpacing = metrics.lineSpacing();
    const int width = std::min(metrics.averageCharWidth() * 80, maximumWidth());
    QSize size = wrappedSize(width);
    if (size.height() < 4 * lineSpacing && size.width() > width / 2) size = wrappedSize(width / 2);
    if (size.height() < 2 * lineSpacing && size.width() > width / 4) size = wrappedSize(width / 4);
    return size + wrappedExtra();
  }
  if (!oneLine_) return QLabel::sizeHint();
  const QFontMetricsF metrics(font());
  const QMargins margins = contentsMargins();
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + margins.left() +
                   margins.right(),
               static_cast<int>(std::ceil(metrics.height())) + margins.top() + margins.bottom());
}

QSize TextLabel::minimumSizeHint() const {
  if (wraps(*this)) {
    // As narrow as its widest character, as low as its text on lines as long as it likes.
    const int least = wrappedSize(0).width();
    const int height = std::min(wrappedSize(QWIDGETSIZE_MAX).height(), sizeHint().height() - wrappedExtra().height());
    return QSize(least, height) + wrappedExtra();
  }
  if (!oneLine_) return QLabel::minimumSizeHint();
  const QSize hint = sizeHint();
  // A one-line label gives way to its neighbours and cuts its text instead.
  const QFontMetricsF metrics(font());
  const int least = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")))) +
                    contentsMargins().left() + contentsMargins().right();
  return QSize(std::min(hint.width(), least), hint.height());
}

void TextLabel::paintWrapped() {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  QTextLayout layout(layoutText(text()), font());
  layout.setTextOption(wrappingOption(align & Qt::AlignHorizontal_Mask, layoutDirection()));
  const qreal height = breakLines(layout, area.width(), QFontMetricsF(font()).leading());
  qreal top = area.top();
  if (align & Qt::AlignBottom) {
    top += area.height() - height;
  } else if (align & Qt::AlignVCenter) {
    top += (area.height() - height) / 2;
  }
  painter.setPen(palette().color(foregroundRole()));
  layout.draw(&painter, QPointF(area.left(), top));
}

void TextLabel::paintEvent(QPaintEvent* event) {
  if (wraps(*this)) {
    paintWrapped();
    return;
  }
  if (!oneLine_) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRect area = contentsRect();
  const QString form = formAt(area.width());
  const QFont fitted = fittedFont(form, area.width());
  painter.setFont(fitted);
  painter.setPen(color());
  const QString shown = QFontMetricsF(fitted).elidedText(form, elide_, area.width());
  painter.drawText(area, static_cast<int>(alignment() | Qt::TextSingleLine), shown);
}

QString plainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  // Escaped inside a paragraph that keeps white space and line breaks as they are.
  return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setPlainToolTip(QWidget* widget, const QString& text) {
  if (widget->toolTip() != plainToolTip(text)) widget->setToolTip(plainToolTip(text));
}

}  // namespace meterly
