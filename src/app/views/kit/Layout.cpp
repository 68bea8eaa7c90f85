/*
 * Small helpers shared by the panel's views: margin-free stacks installed on a host, container
 * rows and columns that hand back their layout through an out-parameter, stretching gaps, a
 * recursive relayout pass, and saturating rounding and clamping.
 */
#include "app/views/kit/Layout.h"

#include <QSpacerItem>

#include <cmath>
#include <limits>

namespace meterly {

QVBoxLayout* vstack(QWidget* host, int spacing) {
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QHBoxLayout* hstack(QWidget* host, int spacing) {
  auto* layout = new QHBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QWidget* row(int spacing, QHBoxLayout** layout) {
  auto* host = new QWidget;
  *layout = hstack(host, spacing);
  return host;
}

QWidget* column(int spacing, QVBoxLayout** layout) {
  auto* host = new QWidget;
  *layout = vstack(host, spacing);
  return host;
}

void addFlexibleSpace(QBoxLayout* layout, int least) {
  // The layout's direction picks the stretching axis; the other axis stays Minimum, so the gap
  // adds no thickness across the stack.
  const bool horizontal = layout->direction() == QBoxLayout::LeftToRight ||
                          layout->direction() == QBoxLayout::RightToLeft;
  if (horizontal) {
    layout->addItem(new QSpacerItem(least, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  } else {
    layout->addItem(new QSpacerItem(0, least, QSizePolicy::Minimum, QSizePolicy::Expanding));
  }
}

void relayout(QWidget* root) {
  // Children are laid out first so that each parent's layout sees their new sizes. Separate
  // windows are skipped.
  for (QObject* child : root->children()) {
    if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow()) {
      relayout(static_cast<QWidget*>(child));
    }
  }
  if (QLayout* layout = root->layout()) {
    layout->invalidate();
    layout->activate();  // ends by telling the parent's layout that this size changed
  } else {
    // A widget with no layout can only announce that its own hint changed.
    root->updateGeometry();
  }
}

long long roundAway(double value) {
  if (std::isnan(value)) return 0;
  // LLONG_MAX is not exactly representable and becomes 2^63 as a double, so `value >= top` catches
  // every value the cast would overflow.
  constexpr double top = static_cast<double>(std::numeric_limits<long long>::max());
  if (value >= top) return std::numeric_limits<long long>::max();
  if (value <= -top) return std::numeric_limits<long long>::min();
  // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  return static_cast<long long>(std::round(value));
}

double clampPercent(double value, double lo, double hi) {
  // NaN is tested first because every comparison with NaN is false and it would otherwise fall
  // through unchanged.
  if (std::isnan(value) || value < lo) return lo;
  if (value > hi) return hi;
  return value;
}

}  // namespace meterly
