#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <array>
#include <cstddef>
#include <utility>

#include "app/views/kit/Fonts.h"

namespace meterly {

// A label of the panel. Text is always shown as plain text, never as markup: much of it comes
// from outside (service names, status texts, verdicts). A label either wraps onto as many lines
// as it needs, or stays on one line, first shrinking its font down to `minScale` of its size,
// then cutting the text with an ellipsis where `elide` says.
//
// A wrapping label breaks its lines between words, and inside a word only where the word is
// longer than the line (a long address, a name without spaces): it never asks for more width
// than one character, so outside text cannot push its card past the panel's edge. The text
// itself is left as it is: `text()`, the accessible name and a copy read what was set.
class TextLabel : public QLabel {
  Q_OBJECT

 public:
  TextLabel(const QString& text, const QFont& font, const QColor& color,
            QWidget* parent = nullptr);

  // Both change nothing when the value is the one shown already.
  void setText(const QString& text);
  void setColor(const QColor& color);
  QColor color() const;

  TextLabel* wrapping();
  TextLabel* oneLine(Qt::TextElideMode elide = Qt::ElideRight, double minScale = 1.0);
  bool isOneLine() const { return oneLine_; }

  // The text as drawn at the current width (shrunk font aside): elided or whole.
  virtual QString shownText() const;
  // Whether the label cuts its text at its current width (a wrapping label never does).
  virtual bool isCut() const { return isOneLine() && shownText() != text(); }
  // A one-line label that cuts its text shows the whole text as its tooltip.
  TextLabel* toolTipWhenCut();
  bool showsToolTipWhenCut() const { return toolTipWhenCut_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  // The text a one-line label fits into a width, by shrinking and at worst cutting it: the whole
  // text here.
  virtual QString formAt(int width) const;
  QFont fittedFont(const QString& form, int width) const;
  double minScale() const { return minScale_; }

 private:
  // A wrapping label's text laid out in lines of at most `width` pixels (QWIDGETSIZE_MAX: only
  // at its line breaks): the width of its longest line and its height.
  QSize wrappedSize(int width) const;
  // The room around a wrapping label's text: its contents margins and margin.
  QSize wrappedExtra() const;
  void paintWrapped();

  // The text wrappedSize measured last, at its font: its sizes at the last few widths asked (a
  // layout asks for the same few again and again).
  struct Measured {
    static std::array<std::pair<int, QSize>, 8> unmeasured() {
      std::array<std::pair<int, QSize>, 8> sizes{};
      for (auto& entry : sizes) entry.first = -1;
      return sizes;
    }
    QString text;
    QFont font;
    std::array<std::pair<int, QSize>, 8> sizes = unmeasured();
    std::size_t next = 0;
  };
  mutable Measured measured_;

  bool oneLine_ = false;
  Qt::TextElideMode elide_ = Qt::ElideRight;
  double minScale_ = 1.0;
  bool toolTipWhenCut_ = false;
};

// A tooltip that shows `text` as it stands. Qt takes a tooltip that looks like markup for rich
// text; outside text (model names, verdicts, window titles) must never be read as markup.
QString plainToolTip(const QString& text);

// Gives `widget` the tooltip plainToolTip(text), when it differs from the one it has. Every
// tooltip that is not a literal is set through here.
void setPlainToolTip(QWidget* widget, const QString& text);

}  // namespace meterly
