#pragma once

#include "app/Theme.h"
#include "app/views/kit/Surface.h"

class QBoxLayout;

namespace meterly {

class TextLabel;

// One section of the settings page: its title in 12-pt semibold and its content 7 px below,
// inset 10 px, on a card as wide as the page (the card fill with a hairline, no shadow).
class SettingsCard : public Surface {
  Q_OBJECT

 public:
  SettingsCard(const QString& title, QWidget* content, QWidget* parent = nullptr);
  void setTheme(const Theme& theme);
  TextLabel* title() const { return title_; }
  // The card's own column, for rows that stand in it directly.
  QBoxLayout* column() const { return column_; }

 private:
  TextLabel* title_;
  QBoxLayout* column_;
};

}  // namespace meterly
