/*
 * Shows a separator-joined list on at most maxLines_ lines, breaking only between units. lines()
 * does the packing for a given width, and sizing, painting, shownText and isCut all derive from
 * it, so they agree at the same width.
 */
#include "app/views/kit/UnitLineLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace meterly {

UnitLineLabel::UnitLineLabel(const QString& separator, int maxLines, const QFont& font, QWidget* parent)
    : TextLabel({}, font, {}, parent), separator_(separator), maxLines_(std::max(1, maxLines)) {
  setWordWrap(false);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Height-for-width lets a layout give the label as many line heights as lines() yields at the
  // offered width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QStringList UnitLineLabel::lines(int width) const {
  if (text().isEmpty()) return {};
  const QFontMetricsF metrics(font());
  const auto fits = [&](const QString& line) { return metrics.horizontalAdvance(line) <= width; };
  const QStringList units = text().split(separator_);
  QStringList lines;
  QStringList line{units.front()};
  for (qsizetype i = 1; i < units.size(); ++i) {
    // Units are packed greedily: each one joins the current line if the joined line still fits the
    // width, and otherwise it starts a new line.
    if (fits(line.join(separator_) + separator_ + units[i])) {
      line.push_back(units[i]);
      continue;
    }
    if (lines.size() + 1 == maxLines_) {
      // The last line allowed: the units that fit whole, and an ellipsis for the rest.
      const QString more = separator_ + QStringLiteral("…");
      while (line.size() > 1 && !fits(line.join(separator_) + more)) line.pop_back();
      line.back() += more;
      break;
    }
    lines.push_back(line.join(separator_));
    line = QStringList{units[i]};
  }
  lines.push_back(line.join(separator_));
  // A single unit wider than the width, or a last line that still overflows, is cut at the right.
  for (QString& shown : lines) shown = metrics.elidedText(shown, Qt::ElideRight, width);
  return lines;
}

QString UnitLineLabel::shownText() const {
  return lines(contentsRect().width()).join(QLatin1Char('\n'));
}

// Any ellipsis, dropped unit or per-line elision makes the rejoined text differ from text().
bool UnitLineLabel::isCut() const { return lines(contentsRect().width()).join(separator_) != text(); }

int UnitLineLabel::lineHeight() const {
  return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()));
}

bool UnitLineLabel::hasHeightForWidth() const { return true; }

int UnitLineLabel::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const int inner = width - margins.left() - margins.right();
  // An empty text still gets one line's height.
  const auto count = static_cast<int>(std::max<qsizetype>(1, lines(inner).size()));
  return count * lineHeight() + margins.top() + margins.bottom();
}

QSize UnitLineLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int natural = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
  return QSize(natural + margins.left() + margins.right(),
               lineHeight() + margins.top() + margins.bottom());
}

QSize UnitLineLabel::minimumSizeHint() const {
  // It gives way to its neighbours: more lines, and at worst a cut.
  const QMargins margins = contentsMargins();
  const int least = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("…"))));
  return QSize(least + margins.left() + margins.right(), lineHeight() + margins.top() + margins.bottom());
}

void UnitLineLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font());
  painter.setPen(color());
  const QRect area = contentsRect();
  const int height = lineHeight();
  int top = area.top();
  // Each line gets its own row of lineHeight(), from the top down, matching the count that
  // heightForWidth reserved.
  for (const QString& line : lines(area.width())) {
    painter.drawText(QRect(area.left(), top, area.width(), height),
                     static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), line);
    top += height;
  }
}

}  // namespace meterly
