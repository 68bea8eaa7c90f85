#pragma once

#include "app/Theme.h"
#include "app/views/kit/HoverButton.h"

class QVariantAnimation;

namespace meterly {

class SymbolIcon;

// The small plus after a credits value: muted at rest, the accent colour and a little larger
// under the pointer; a click emits `clicked`.
class CreditsPlusButton : public HoverButton {
  Q_OBJECT

 public:
  explicit CreditsPlusButton(QWidget* parent = nullptr);

  void setColors(const QColor& accent, const Theme& theme);
  QColor iconColor() const;
  double iconScale() const;

 private:
  void restyle();

  QColor accent_;
  Theme theme_;
  SymbolIcon* icon_;
  QVariantAnimation* grow_;
};

}  // namespace meterly
