#pragma once

#include <QColor>
#include <QString>

#include "app/views/kit/Surface.h"

namespace meterly {

class Spinner;
class TextLabel;

// A card that stands in for a page while its content is worked out: a spinner above a title and
// a note, all centred and wrapped to the card's width. The caller gives it its look.
class LoadingCard : public Surface {
  Q_OBJECT

 public:
  LoadingCard(double spinnerSide, const QString& title, const QString& note, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  // The title in `primary`, the spinner and the note in `secondary`.
  void setColors(const QColor& primary, const QColor& secondary);

 private:
  Spinner* spinner_;
  TextLabel* title_;
  TextLabel* note_;
};

}  // namespace meterly
