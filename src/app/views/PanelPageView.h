#pragma once

#include <QWidget>

#include <optional>

#include "app/Theme.h"
#include "app/views/PanelPage.h"
#include "core/model/ProviderKind.h"

namespace meterly {

// What the root view tells every page: its own presentation state and the theme. A page reads
// the store and the settings it was made with for everything else.
struct PageInput {
  std::optional<Vendor> activeVendor;  // none when every source is off
  Vendor vendor = Vendor::gpt;         // the active vendor, or gpt
  ProviderKind tokenDetailSource = ProviderKind::codex;
  bool highlightRadar = false;
  Theme theme;
};

// One page of the panel's stack. The root makes each page once and calls `setInput` whenever
// the store, the settings or the colour scheme changed; the page changes what differs and
// keeps its widgets, so focus, hover, selection, typed text and scroll position survive.
// `enter` is called when the page is switched to: its own view state starts over.
class PanelPageView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  virtual void setInput(const PageInput& input) = 0;
  virtual void enter() {}

 signals:
  // Requests to the root view.
  void navigate(meterly::PanelPage page);
  void openTokenDetail(meterly::ProviderKind kind);
};

}  // namespace meterly
