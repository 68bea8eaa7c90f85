#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/Theme.h"
#include "app/views/kit/Fonts.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/SegmentedControl.h"
#include "app/views/kit/Surface.h"
#include "app/views/kit/SymbolTextButton.h"

class QMenu;

namespace meterly {

class SymbolIcon;
class TextLabel;

// The settings page's controls, drawn in the panel's colours. Each one shows a value it is
// given and reports a change the user made through `clicked(bool)` or `chosen(int)`; setting a
// value from the code reports nothing there. A check control's `toggled(bool)` follows every
// change of its state, also an assistive tool's toggle action (which is no click) and the code's.

// A checkable row: a label and a drawn mark (a switch or a box); the whole row takes the click.
class CheckControl : public HoverButton {
  Q_OBJECT

 public:
  void setTheme(const Theme& theme);
  TextLabel* label() const { return label_; }

 protected:
  // The mark of `markSize` stands after the label (a switch) or before it (a box).
  CheckControl(const QString& label, double fontSize, QSize markSize, bool markFirst, QWidget* parent);
  void paintEvent(QPaintEvent* event) override;
  void checkStateSet() override;
  virtual void paintMark(QPainter& painter, const QRectF& mark) const = 0;
  const Theme& theme() const { return theme_; }

 private:
  TextLabel* label_;
  QWidget* mark_;
  Theme theme_;
};

// A switch with its label on the leading side and the switch on the trailing edge.
class ToggleSwitch : public CheckControl {
  Q_OBJECT

 public:
  explicit ToggleSwitch(const QString& label, double fontSize = 11.5, QWidget* parent = nullptr);

 protected:
  void paintMark(QPainter& painter, const QRectF& mark) const override;
};

// A check box with its label after it.
class CheckRow : public CheckControl {
  Q_OBJECT

 public:
  explicit CheckRow(const QString& label, double fontSize = 11.5, QWidget* parent = nullptr);

 protected:
  void paintMark(QPainter& painter, const QRectF& mark) const override;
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

// Where `value` stands among a picker's `options`: its index, or -1 (nothing chosen) when it is
// none of them.
template <typename Options, typename Value>
int indexIn(const Options& options, const Value& value) {
  const auto it = std::find(std::begin(options), std::end(options), value);
  return it == std::end(options) ? -1 : static_cast<int>(std::distance(std::begin(options), it));
}

// Segments side by side, one chosen, on a track: the kit's segmented control as the settings page
// draws it; a click on another segment chooses it.
class SegmentedPicker : public SegmentedControl {
  Q_OBJECT

 public:
  explicit SegmentedPicker(const QStringList& items, QWidget* parent = nullptr);
  void setCurrentIndex(int index);
  int currentIndex() const { return selected(); }
  void setTheme(const Theme& theme);

 signals:
  void chosen(int index);

 private:
  Theme theme_;
};

// A one-line text field with a rounded border; tabbed into, the focus ring goes round the border.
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

// A small bordered button with one text and, while busy, a spinner before it; disabled while
// busy.
class SpinnerButton : public SymbolTextButton {
  Q_OBJECT

 public:
  explicit SpinnerButton(const QString& text, QWidget* parent = nullptr);
  // Shows `text` in `color`; while busy the spinner (in the secondary text colour) stands before
  // it and the button is disabled.
  void setState(const QString& text, const QColor& color, bool busy, const Theme& theme);
};

// A borderless button that is only its text.
HoverButton* linkButton(TextLabel* text);

}  // namespace meterly
