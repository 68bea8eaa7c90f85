#pragma once

#include <functional>

#include "app/Theme.h"
#include "app/views/kit/HoverButton.h"
#include "core/model/ProviderKind.h"

namespace meterly {

// One line in place of a whole usage card, for an enabled source that is not configured yet;
// a click leads to the settings.
class CompactUnconfiguredRow : public HoverButton {
  Q_OBJECT

 public:
  CompactUnconfiguredRow(ProviderKind kind, const Theme& theme, std::function<void()> onConfigure,
                         QWidget* parent = nullptr);

  ProviderKind kind() const { return kind_; }

 private:
  ProviderKind kind_;
};

}  // namespace meterly
