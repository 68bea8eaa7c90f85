/*
 * A page showing one centred, wrapping line of text; setInput only recolours that line with the
 * theme's secondary text colour.
 */
#include "app/views/UnavailablePage.h"

#include "app/views/kit/Layout.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

UnavailablePage::UnavailablePage(QWidget* parent) : PanelPageView(parent) {
  auto* stack = vstack(this, 0);
  line_ = (new TextLabel(QStringLiteral("此页面暂未开放。"), panelFont(12), {}))->wrapping();
  line_->setObjectName("notAvailable");
  line_->setAlignment(Qt::AlignCenter);
  line_->setContentsMargins(0, 24, 0, 24);
  stack->addWidget(line_);
}

void UnavailablePage::setInput(const PageInput& input) { line_->setColor(input.theme.textSecondary()); }

}  // namespace meterly
