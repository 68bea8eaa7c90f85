#pragma once

#include <vector>

class QWidget;

namespace meterly {

// Keyboard focus in the order a person reads the panel: top to bottom, and left to right along
// a line, whatever order the widgets were made in (pages and rows are made on first use, later
// than what stands below them).
namespace ReadingOrder {

// The widgets below `root` that Tab stops at: shown with `root`, enabled (or holding the focus)
// and taking the focus by Tab; in reading order. Siblings whose heights overlap stand on one line, read left to right.
std::vector<QWidget*> tabStops(const QWidget* root);

// Gives the focus to the tab stop below `root` after (or before) the one that holds it, going
// round at the ends; from anywhere else, to the first (or the last). False when `root` has no tab
// stop. (The panel scrolls every control that takes the focus into view, however it came.)
bool moveFocus(QWidget* root, bool next);

}  // namespace ReadingOrder
}  // namespace meterly
