#include "app/WindowPlacement.h"

#include <algorithm>

namespace meterly {
namespace {

// The room the area leaves for the window's height with the frame.
int roomFor(const QMargins& frame, const QRect& area) {
  return area.height() - frame.top() - frame.bottom();
}

// `window` moved up until its frame's bottom is on the area, never so far that its frame's top
// leaves it.
QRect upToTheBottom(QRect window, const QMargins& frame, const QRect& area) {
  const int lowestTop = area.bottom() - frame.bottom() - window.height() + 1;
  if (window.top() > lowestTop) window.moveTop(std::max(area.top() + frame.top(), lowestTop));
  return window;
}

}  // namespace

QRect WindowPlacement::follow(const QSize& wanted, const QSize& least, const QRect& window,
                              const QMargins& frame, const QRect& area) {
  const QSize size(std::max(wanted.width(), least.width()),
                   std::max(std::min(wanted.height(), roomFor(frame, area)), least.height()));
  if (!placed_) {
    // Centred on the area with its frame.
    placed_ = true;
    const QSize outer = size.grownBy(frame);
    const QPoint frameAt(area.left() + std::max(0, (area.width() - outer.width()) / 2),
                         area.top() + std::max(0, (area.height() - outer.height()) / 2));
    return {frameAt + QPoint(frame.left(), frame.top()), size};
  }
  QRect next(window.topLeft(), size);
  next = upToTheBottom(next, frame, area);
  if (next.top() - frame.top() < area.top()) next.moveTop(area.top() + frame.top());
  return next;
}

std::optional<QRect> WindowPlacement::reported(const QRect& window, const QMargins& frame,
                                               const QRect& area, bool following) const {
  QRect next = window;
  if (following && next.height() > roomFor(frame, area))
    next.setHeight(std::max(1, roomFor(frame, area)));
  if (next.top() - frame.top() < area.top()) next.moveTop(area.top() + frame.top());
  if (next == window) return std::nullopt;
  if (following) next = upToTheBottom(next, frame, area);
  return next;
}

}  // namespace meterly
