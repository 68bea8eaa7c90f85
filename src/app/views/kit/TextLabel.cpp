#include "app/views/kit/TextLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>

#include <cmath>

namespace meterly {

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

QSize TextLabel::sizeHint() const {
  if (!oneLine_) return QLabel::sizeHint();
  const QFontMetricsF metrics(font());
  const QMargins margins = contentsMargins();
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + margins.left() +
                   margins.right(),
               static_cast<int>(std::ceil(metrics.height())) + margins.top() + margins.bottom());
}

QSize TextLabel::minimumSizeHint() const {
  if (!oneLine_) return QLabel::minimumSizeHint();
  const QSize hint = sizeHint();
  // A one-line label gives way to its neighbours and cuts its text instead.
  const QFontMetricsF metrics(font());
  const int least = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")))) +
                    contentsMargins().left() + contentsMargins().right();
  return QSize(std::min(hint.width(), least), hint.height());
}

void TextLabel::paintEvent(QPaintEvent* event) {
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
