#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace meterly {

class Spinner;
class TextLabel;

// A row that says something is on its way: a small spinner and a line of text, padded `padY`
// above and below, with the room to its right left empty.
class LoadingRow : public QWidget {
  Q_OBJECT

 public:
  LoadingRow(const QString& text, double fontSize, int padY, QWidget* parent = nullptr);
  void setColor(const QColor& color);

 private:
  Spinner* spinner_;
  TextLabel* text_;
};

}  // namespace meterly
