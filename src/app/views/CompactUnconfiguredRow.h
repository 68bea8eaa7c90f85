#pragma once

#include "app/Theme.h"
#include "app/views/kit/HoverButton.h"
#include "core/model/ProviderKind.h"

namespace meterly {

class SymbolIcon;
class TextLabel;

// One line in place of a whole usage card, for an enabled source that is not configured yet;
// its click (`clicked`) leads to the settings.
class CompactUnconfiguredRow : public HoverButton {
  Q_OBJECT

 public:
  explicit CompactUnconfiguredRow(ProviderKind kind, QWidget* parent = nullptr);
  CompactUnconfiguredRow(ProviderKind kind, const Theme& theme, QWidget* parent = nullptr);

  void setTheme(const Theme& theme);
  ProviderKind kind() const { return kind_; }

 private:
  ProviderKind kind_;
  SymbolIcon* key_;
  TextLabel* title_;
  TextLabel* action_;
};

}  // namespace meterly
