#pragma once

#include <functional>

#include "app/Theme.h"
#include "app/views/kit/HoverButton.h"

class QVariantAnimation;

namespace meterly {

class SymbolIcon;

// The small plus after a credits value: muted at rest, the accent colour and a little larger
// under the pointer; a click runs `onTap`.
class CreditsPlusButton : public HoverButton {
  Q_OBJECT

 public:
  CreditsPlusButton(const QColor& accent, const Theme& theme, std::function<void()> onTap,
                    QWidget* parent = nullptr);

  QColor iconColor() const;
  double iconScale() const;

 private:
  QColor accent_;
  Theme theme_;
  SymbolIcon* icon_;
  QVariantAnimation* grow_;
};

}  // namespace meterly
