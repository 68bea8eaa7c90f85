/*
 * A 12-pixel spinner and a text label, 8 pixels apart, with a trailing stretch that keeps both at
 * the left; setColor tints both alike.
 */
#include "app/views/kit/LoadingRow.h"

#include "app/views/kit/Layout.h"
#include "app/views/kit/Spinner.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

LoadingRow::LoadingRow(const QString& text, double fontSize, int padY, QWidget* parent)
    : QWidget(parent), spinner_(new Spinner(12, {})), text_(new TextLabel(text, panelFont(fontSize), {})) {
  auto* line = hstack(this, 8);
  // padY pads only above and below.
  line->setContentsMargins(0, padY, 0, padY);
  line->addWidget(spinner_);
  line->addWidget(text_);
  line->addStretch();
}

void LoadingRow::setColor(const QColor& color) {
  spinner_->setColor(color);
  text_->setColor(color);
}

}  // namespace meterly
