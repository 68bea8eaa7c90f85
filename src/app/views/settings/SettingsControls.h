#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "app/Theme.h"
#include "app/views/kit/Fonts.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Surface.h"

class QMenu;

namespace meterly {

class SymbolIcon;
class TextLabel;

// The settings page's controls, drawn in the panel's colours. Each one shows a value it is
// given and reports a change the user made through `clicked(bool)` or `chosen(int)`; setting a
// value from the code reports nothing.

// A switch with its label on the leading side and the switch on the trailing edge; the whole row
// takes the click.
class ToggleSwitch : public HoverButton {
  Q_OBJECT

 public:
  explicit ToggleSwitch(const QString& label, double fontSize = 11.5, QWidget* parent = nullptr);
  void setTheme(const Theme& theme);
  TextLabel* label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void checkStateSet() override;

 private:
  TextLabel* label_;
  QWidget* track_;
  Theme theme_;
};

// A check box with its label after it.
class CheckRow : public HoverButton {
  Q_OBJECT

 public:
  explicit CheckRow(const QString& label, double fontSize = 11.5, QWidget* parent = nullptr);
  void setTheme(const Theme& theme);
  TextLabel* label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void checkStateSet() override;

 private:
  TextLabel* label_;
  QWidget* box_;
  Theme theme_;
};

// A labelled pop-up menu: the label, then a button showing the chosen item that opens the list.
// An index of -1 chooses nothing (the button is empty).
class PopupPicker : public QWidget {
  Q_OBJECT

 public:
  PopupPicker(const QString& label, const QStringList& items, double fontSize = 11.5,
              QWidget* parent = nullptr);
  void setCurrentIndex(int index);
  int currentIndex() const { return current_; }
  QStringList items() const { return items_; }
  QString currentText() const;
  void setTheme(const Theme& theme);
  HoverButton* button() const { return button_; }
  // The list, as the button opens it (tests choose from it).
  QMenu* menu() const { return menu_; }

 signals:
  void chosen(int index);

 private:
  void openMenu();

  QStringList items_;
  int current_ = -1;
  TextLabel* label_;
  HoverButton* button_;
  TextLabel* value_;
  SymbolIcon* chevron_;
  QMenu* menu_;
  Theme theme_;
};

// Segments side by side, one chosen, on a track.
class SegmentedPicker : public Surface {
  Q_OBJECT

 public:
  explicit SegmentedPicker(const QStringList& items, QWidget* parent = nullptr);
  void setCurrentIndex(int index);
  int currentIndex() const { return current_; }
  void setTheme(const Theme& theme);
  HoverButton* segment(int index) const { return segments_.at(static_cast<std::size_t>(index)); }

 signals:
  void chosen(int index);

 private:
  void restyle();

  std::vector<HoverButton*> segments_;
  std::vector<TextLabel*> texts_;
  int current_ = -1;
  Theme theme_;
};

// A one-line text field with a rounded border.
class TextField : public Surface {
  Q_OBJECT

 public:
  explicit TextField(double fontSize, QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  void setTheme(const Theme& theme);
  // Shows `text` unless the user is at it (the field has the focus): what is being typed wins.
  void showStored(const QString& text);

 private:
  QLineEdit* edit_;
};

// A small bordered button with one text: quiet fill and hairline, muted while disabled.
class QuietButton : public HoverButton {
  Q_OBJECT

 public:
  QuietButton(const QString& text, double fontSize, Weight weight, int padX, double padY,
              QWidget* parent = nullptr);
  TextLabel* text() const { return text_; }
  void setTheme(const Theme& theme);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  TextLabel* text_;
  Theme theme_;
};

// A borderless button that is only its text.
HoverButton* linkButton(TextLabel* text);

}  // namespace meterly
