#pragma once

#include "app/views/PanelPageView.h"

namespace meterly {

class TextLabel;

// The page of a part of the panel that is not built yet: one line saying so.
class UnavailablePage : public PanelPageView {
  Q_OBJECT

 public:
  explicit UnavailablePage(QWidget* parent = nullptr);
  void setInput(const PageInput& input) override;

 private:
  TextLabel* line_;
};

}  // namespace meterly
