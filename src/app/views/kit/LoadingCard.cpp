/*
 * Builds the loading card as a vertical stack of a spinner, a semibold title and a smaller note,
 * each centred. Every part starts with an empty colour until setColors tints it. The object names
 * let findChild reach each part.
 */
#include "app/views/kit/LoadingCard.h"

#include "app/views/kit/Fonts.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/Spinner.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

LoadingCard::LoadingCard(double spinnerSide, const QString& title, const QString& note, QWidget* parent)
    : Surface({}, parent) {
  auto* stack = vstack(this, 10);
  stack->setAlignment(Qt::AlignHCenter);
  pad(14, 24);
  spinner_ = new Spinner(spinnerSide, {});
  spinner_->setObjectName("spinner");
  stack->addWidget(spinner_, 0, Qt::AlignHCenter);
  // wrapping() returns the label itself, so the configured label can be stored directly.
  title_ = (new TextLabel(title, panelFont(12.5, Weight::semibold), {}))->wrapping();
  title_->setObjectName("title");
  title_->setAlignment(Qt::AlignHCenter);
  stack->addWidget(title_);
  note_ = (new TextLabel(note, panelFont(11), {}))->wrapping();
  note_->setObjectName("note");
  note_->setAlignment(Qt::AlignHCenter);
  stack->addWidget(note_);
}

void LoadingCard::setTitle(const QString& title) { title_->setText(title); }

// The spinner follows the note's secondary colour, not the title's.
void LoadingCard::setColors(const QColor& primary, const QColor& secondary) {
  spinner_->setColor(secondary);
  title_->setColor(primary);
  note_->setColor(secondary);
}

}  // namespace meterly
