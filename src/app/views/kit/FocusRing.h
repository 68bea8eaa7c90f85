#pragma once

#include <Qt>

class QPainter;
class QWidget;

namespace meterly {

// The ring that shows which control holds a focus the keyboard gave it. A pointer user never sees
// one: a click gives no focus to the panel's controls, and a focus set by the code shows none.
namespace FocusRing {

// Whether the ring shows after the focus came for `reason`: yes from Tab, Shift+Tab or a
// shortcut; unchanged (`before`) when the window or a menu gives back the focus it had; no
// otherwise.
bool showsAfter(Qt::FocusReason reason, bool before);

// Draws the ring just inside `widget`'s edge, with corners of `radius`, in the palette's
// highlight colour (the panel sets it from its theme).
void paint(QPainter& painter, const QWidget& widget, double radius);

}  // namespace FocusRing
}  // namespace meterly
