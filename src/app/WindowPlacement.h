#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

namespace meterly {

// Where the panel's window stands on its screen, as a rule on rectangles: the window's own
// rectangle (without the frame), the window manager's frame round it as far as it is known, and
// the screen's available area. The window system tells of the frame, of the window's place and of
// its size in any order (the frame may come after the content has grown, or never), so the rule is
// asked again on each of its reports: whatever the order, the frame never starts above the area.
class WindowPlacement {
 public:
  // The content asks for `wanted` (never less than `least`): the window's rectangle to ask for.
  // Its height stays within the area with the frame. The first time it is centred on the area;
  // later it stays where it is, and goes up by as much as it grew past the area's bottom, never
  // above its top.
  QRect follow(const QSize& wanted, const QSize& least, const QRect& window, const QMargins& frame,
               const QRect& area);

  // The window system reported the window at `window` with `frame` round it: the rectangle that
  // keeps the frame's top on the area, or nothing when it is there. While the window follows its
  // content (`following`), it is also made as low as the area leaves it with the frame, and a
  // window moved or made lower by the rule keeps its frame's bottom on the area too.
  std::optional<QRect> reported(const QRect& window, const QMargins& frame, const QRect& area,
                                bool following) const;

  // Placed anew (centred) the next time it follows its content.
  void reset() { placed_ = false; }
  bool placed() const { return placed_; }

 private:
  bool placed_ = false;
};

}  // namespace meterly
