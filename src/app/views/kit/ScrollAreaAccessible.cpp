/*
 * Replaces Qt's accessibility interface for plain scroll areas with one that rebuilds its child
 * list on every call: viewport, containers of the visible scroll bars, then the visible corner
 * widget. childCount, child, indexOfChild and childAt all read that fresh list, so an index taken
 * from an older count finds nothing instead of an entry that is gone. install registers the
 * factory that builds these interfaces.
 */
#include "app/views/kit/ScrollAreaAccessible.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace meterly {

namespace {

// The classes Qt reads through its own scroll area interface. Their subclasses with interfaces of
// their own (text edits, item views) keep them.
QAccessibleInterface* scrollAreaInterface(const QString& className, QObject* object) {
  // Only exact class names match; a subclass reports its own class name and is left to its usual
  // interface.
  if (className != QLatin1String("QScrollArea") &&
      className != QLatin1String("QAbstractScrollArea"))
    return nullptr;
  auto* area = qobject_cast<QAbstractScrollArea*>(object);
  // An object that is not a QAbstractScrollArea gets no interface from this factory.
  return area != nullptr ? new ScrollAreaAccessible(area) : nullptr;
}

}  // namespace

ScrollAreaAccessible::ScrollAreaAccessible(QAbstractScrollArea* area)
    : QAccessibleWidget(area, QAccessible::Client) {}

void ScrollAreaAccessible::install() {
  QAccessible::installFactory(&scrollAreaInterface);
}

QAbstractScrollArea* ScrollAreaAccessible::area() const {
  return static_cast<QAbstractScrollArea*>(object());
}

bool ScrollAreaAccessible::isValid() const {
  // An area without a viewport counts as invalid, since parts() always leads with the viewport.
  return QAccessibleWidget::isValid() && area()->viewport() != nullptr;
}

QWidgetList ScrollAreaAccessible::parts() const {
  QWidgetList parts;
  const QAbstractScrollArea* area = this->area();
  if (area == nullptr) return parts;
  if (QWidget* viewport = area->viewport()) parts.append(viewport);
  for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
    // The bar's parent widget, its container, is listed rather than the bar, and only while the
    // bar shows.
    if (bar != nullptr && bar->isVisible() && bar->parentWidget() != nullptr)
      parts.append(bar->parentWidget());
  }
  if (QWidget* corner = area->cornerWidget(); corner != nullptr && corner->isVisible())
    parts.append(corner);
  return parts;
}

int ScrollAreaAccessible::childCount() const {
  return static_cast<int>(parts().size());
}

QAccessibleInterface* ScrollAreaAccessible::child(int index) const {
  const QWidgetList parts = this->parts();
  // Example: a reader counted 3 parts, the vertical bar then hid, so child(2) now returns null.
  if (index < 0 || index >= parts.size()) return nullptr;
  return QAccessible::queryAccessibleInterface(parts.at(index));
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (child == nullptr || child->object() == nullptr) return -1;
  // A child that is no longer a part gives -1, because indexOf returns -1 when nothing matches.
  return static_cast<int>(parts().indexOf(qobject_cast<QWidget*>(child->object())));
}

QAccessibleInterface* ScrollAreaAccessible::childAt(int x, int y) const {
  if (area() == nullptr || !area()->isVisible()) return nullptr;
  const QPoint point(x, y);
  for (QWidget* part : parts()) {
    // x and y are screen coordinates, so each part's rectangle is mapped to global coordinates;
    // the first part in list order that contains the point wins.
    if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(point))
      return QAccessible::queryAccessibleInterface(part);
  }
  return nullptr;
}

}  // namespace meterly
