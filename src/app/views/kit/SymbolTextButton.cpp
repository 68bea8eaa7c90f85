/*
 * A button laid out as a row of spinner, symbol and text. setLabel switches which of the first two
 * shows and paints all three in one colour.
 */
#include "app/views/kit/SymbolTextButton.h"

#include "app/views/kit/Layout.h"
#include "app/views/kit/Spinner.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

SymbolTextButton::SymbolTextButton(double iconSize, const QFont& font, int padX, int padY,
                                   bool wide, int spacing, QWidget* parent)
    : HoverButton(parent),
      spinner_(new Spinner(10, {})),
      icon_(new SymbolIcon({}, iconSize, {})),
      text_(new TextLabel({}, font, {})) {
  setPointingHand(true);
  setSizePolicy(wide ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* label = hstack(this, spacing);
  label->setContentsMargins(padX, padY, padX, padY);
  // For a wide button, stretches on both sides centre the row in the expanded width.
  if (wide) label->addStretch();
  label->addWidget(spinner_);
  label->addWidget(icon_);
  label->addWidget(text_);
  if (wide) label->addStretch();
  spinner_->hide();
}

void SymbolTextButton::setLabel(const QString& symbol, const QString& text, const QColor& color,
                                bool busy) {
  spinner_->setVisible(busy);
  spinner_->setColor(color);
  // Being busy hides the symbol, and an empty symbol hides it too.
  icon_->setVisible(!busy && !symbol.isEmpty());
  // The name and colour are set even while the icon is hidden, so both are current when busy ends.
  icon_->setName(symbol);
  icon_->setColor(color);
  text_->setText(text);
  text_->setColor(color);
  // The button draws its text itself: a screen reader is told it as the button's name.
  if (accessibleName() != text) setAccessibleName(text);
}

}  // namespace meterly
