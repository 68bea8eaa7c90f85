#include "app/views/kit/ReadingOrder.h"

#include <QWidget>

#include <algorithm>
#include <iterator>

#include "app/views/kit/FocusRing.h"

namespace meterly::ReadingOrder {
namespace {

// A control turned off while it holds the focus keeps it (HoverButton): Tab leads on from its
// place.
bool isTabStop(const QWidget* widget) {
  return (widget->isEnabled() || widget->hasFocus()) &&
         (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The children of `parent` that are shown with it, in reading order: sorted by their tops, cut
// into lines where a child starts below everything before it, and each line read left to right.
std::vector<QWidget*> shownChildren(const QWidget* parent) {
  std::vector<QWidget*> children;
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow() || child->isHidden()) continue;
    if (qobject_cast<FocusRing*>(child) == nullptr) children.push_back(child);  // it only shows
  }
  std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
    return a->geometry().top() < b->geometry().top();
  });
  auto lineStart = children.begin();
  int lineBottom = 0;
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (it != lineStart && (*it)->geometry().top() > lineBottom) {
      std::stable_sort(lineStart, it, [](const QWidget* a, const QWidget* b) {
        return a->geometry().left() < b->geometry().left();
      });
      lineStart = it;
    }
    lineBottom = it == lineStart ? (*it)->geometry().bottom()
                                 : std::max(lineBottom, (*it)->geometry().bottom());
  }
  std::stable_sort(lineStart, children.end(), [](const QWidget* a, const QWidget* b) {
    return a->geometry().left() < b->geometry().left();
  });
  return children;
}

void collect(const QWidget* parent, std::vector<QWidget*>& stops) {
  for (QWidget* child : shownChildren(parent)) {
    if (isTabStop(child)) stops.push_back(child);
    collect(child, stops);
  }
}

}  // namespace

std::vector<QWidget*> tabStops(const QWidget* root) {
  std::vector<QWidget*> stops;
  collect(root, stops);
  return stops;
}

bool moveFocus(QWidget* root, bool next) {
  const std::vector<QWidget*> stops = tabStops(root);
  if (stops.empty()) return false;
  const QWidget* current = root->window()->focusWidget();
  const auto at = std::find(stops.begin(), stops.end(), current);
  const auto count = static_cast<std::ptrdiff_t>(stops.size());
  std::ptrdiff_t index = next ? 0 : count - 1;
  if (at != stops.end()) index = (std::distance(stops.begin(), at) + (next ? 1 : count - 1)) % count;
  QWidget* target = stops[static_cast<std::size_t>(index)];
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

}  // namespace meterly::ReadingOrder
