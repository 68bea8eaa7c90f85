/*
 * Lays out a card with its title and optional content in one column; `setTheme` gives the card its
 * fill, hairline border and 10 px radius, and gives the title its colour.
 */
#include "app/views/settings/SettingsCard.h"

#include "app/views/kit/Layout.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

SettingsCard::SettingsCard(const QString& title, QWidget* content, QWidget* parent)
    : Surface({}, parent) {
  column_ = vstack(this, 7);
  pad(10, 10);
  title_ = (new TextLabel(title, panelFont(12, Weight::semibold), {}))->wrapping();
  title_->setObjectName("sectionTitle");
  column_->addWidget(title_);
  // With null content the card holds only its title; rows can be added later through `column()`.
  if (content != nullptr) column_->addWidget(content);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsCard::setTheme(const Theme& theme) {
  setLook(SurfaceLook{theme.cardBg(), theme.hairline(), 1, 10});
  title_->setColor(theme.textPrimary());
}

}  // namespace meterly
