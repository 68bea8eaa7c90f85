#pragma once

#include <QAccessibleWidget>
#include <QWidgetList>

class QAbstractScrollArea;

namespace meterly {

// What a screen reader reads of a scroll area: its viewport, then each bar and the corner while
// they show, as Qt's own interface has it.
//
// A reader asks for the number of children and then for each child by its place, in separate
// calls, while the app goes on between them. A bar that hides in between (a page switch that makes
// the content fit) leaves a place that no longer exists; Qt's own interface then reads past the end
// of its list and hands the bridge a pointer to nothing, which ends the app. Here a place past the
// end is no child, and the reader learns the new count at its next question.
class ScrollAreaAccessible : public QAccessibleWidget {
 public:
  explicit ScrollAreaAccessible(QAbstractScrollArea* area);

  // Has every scroll area made from now on in this application read through this interface. An
  // area keeps the interface it already had. Call it once the QApplication is made (its own
  // interfaces come before those installed earlier); calling it again changes nothing.
  static void install();

  bool isValid() const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

 private:
  QAbstractScrollArea* area() const;
  // The children as they are now: viewport, shown bars' containers, shown corner widget.
  QWidgetList parts() const;
};

}  // namespace meterly
