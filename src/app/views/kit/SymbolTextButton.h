#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "app/views/kit/HoverButton.h"

namespace meterly {

class Spinner;
class SymbolIcon;
class TextLabel;

// A button whose label is a symbol and a text, `spacing` apart and padded `padX` and `padY`;
// while busy a small spinner stands in the symbol's place. Without a symbol the text stands
// alone (with the spinner before it while busy). A wide one takes the width of its row, its
// label centred.
class SymbolTextButton : public HoverButton {
  Q_OBJECT

 public:
  SymbolTextButton(double iconSize, const QFont& font, int padX, int padY, bool wide,
                   int spacing = 4, QWidget* parent = nullptr);
  void setLabel(const QString& symbol, const QString& text, const QColor& color, bool busy = false);

  Spinner* spinner() const { return spinner_; }
  SymbolIcon* icon() const { return icon_; }
  TextLabel* text() const { return text_; }

 private:
  Spinner* spinner_;
  SymbolIcon* icon_;
  TextLabel* text_;
};

}  // namespace meterly
