// The window's place on a low screen with a window manager, whatever the order in which the
// manager's frame and the content's sizes reach the app: the rule answers every report of the
// window system, as the panel's window asks it to.
#include <gtest/gtest.h>

#include <QMargins>
#include <QRect>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/PanelWindow.h"
#include "app/WindowPlacement.h"

namespace meterly {
namespace {

std::string describe(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// The window system as the app sees it, with a window manager that frames the window when it gets
// round to it. Each of its reports goes to the rule, and what the rule asks for is done.
class FakeDesktop {
 public:
  // How the manager puts its frame round a window placed before the frame was known: round the
  // window where it stands (its frame's top then above where the window asked to be), or at the
  // place asked for, the window moved down into it.
  enum class Gravity { aroundTheWindow, atThePlaceAsked };

  FakeDesktop(QRect area, QMargins managerFrame, Gravity gravity)
      : area_(area), managerFrame_(managerFrame), gravity_(gravity) {}

  // The app shows its window: placed by the frame it assumes before one is known.
  void show() {
    const QMargins assumed = PanelWindow::frameAllowance;
    const QRect asked = placement_.follow(content_, least_, window_, assumed, area_);
    window_ = asked.translated(-assumed.left(), -assumed.top());  // the frame's place, no frame yet
    report();
  }
  // The manager frames the window.
  void frame() {
    frame_ = managerFrame_;
    if (gravity_ == Gravity::atThePlaceAsked) window_.translate(frame_.left(), frame_.top());
    report();
  }
  // The content asks for a new height; the window follows it with the frame as known now.
  void grow(int height) {
    content_.setHeight(height);
    window_ = placement_.follow(content_, least_, window_, frame_, area_);
    report();
  }

  QRect outer() const { return window_.marginsAdded(frame_); }
  QRect area() const { return area_; }

 private:
  void report() {
    // The rule's answer is reported in turn; it settles at once.
    for (int i = 0; i < 3; ++i) {
      const auto kept = placement_.reported(window_, frame_, area_, true);
      if (!kept) return;
      window_ = *kept;
    }
    ADD_FAILURE() << "the rule does not settle at " << describe(window_);
  }

  QRect area_;
  QMargins managerFrame_;
  Gravity gravity_;
  WindowPlacement placement_;
  QRect window_;
  QMargins frame_;  // none until the manager framed the window
  QSize content_{332, 380};
  QSize least_{332, 120};
};

// At 1024x600 (and with a top bar taking 28 px of it), with an Openbox-like frame: the data that
// makes the page grow, the frame, and a page taller than the screen, in every order and with either
// way of framing: after each, the frame starts on the screen's available area; at the end the
// whole frame is on it.
TEST(WindowPlacementTest, TheFrameNeverStartsAboveTheScreenWhateverTheOrderOfFrameAndContent) {
  enum class Event { frame, data, tallPage };
  const QMargins openboxFrame(1, 21, 1, 4);
  for (const QRect area : {QRect(0, 0, 1024, 600), QRect(0, 28, 1024, 572)}) {
    for (const auto gravity :
         {FakeDesktop::Gravity::aroundTheWindow, FakeDesktop::Gravity::atThePlaceAsked}) {
      std::array<Event, 3> order{Event::frame, Event::data, Event::tallPage};
      do {
        std::string trace =
            "area " + describe(area) +
            (gravity == FakeDesktop::Gravity::aroundTheWindow ? ", framed round the window:"
                                                              : ", framed at the place asked:");
        for (const Event event : order) {
          trace += event == Event::frame ? " frame" : event == Event::data ? " data" : " tall page";
        }
        SCOPED_TRACE(trace);
        FakeDesktop desktop(area, openboxFrame, gravity);
        desktop.show();
        EXPECT_GE(desktop.outer().top(), area.top()) << "shown at " << describe(desktop.outer());
        for (const Event event : order) {
          switch (event) {
            case Event::frame:
              desktop.frame();
              break;
            case Event::data:
              desktop.grow(560);
              break;
            case Event::tallPage:
              desktop.grow(1200);
              break;
          }
          EXPECT_GE(desktop.outer().top(), area.top()) << "frame at " << describe(desktop.outer());
        }
        EXPECT_TRUE(area.contains(desktop.outer())) << "frame at " << describe(desktop.outer());
      } while (std::next_permutation(order.begin(), order.end()));
    }
  }
}

// A window the user placed or sized is left where it is while its frame's top is on the screen.
TEST(WindowPlacementTest, AWindowWhoseFrameIsOnTheScreenStaysWhereItIs) {
  const QRect area(0, 0, 1024, 600);
  const QMargins frame(1, 21, 1, 4);
  WindowPlacement placement;
  EXPECT_EQ(placement.reported(QRect(100, 21, 332, 575), frame, area, true), std::nullopt);
  // Partly below the bottom, put there by the user: their business.
  EXPECT_EQ(placement.reported(QRect(100, 400, 332, 300), frame, area, false), std::nullopt);
  // Its title above the screen: down onto it.
  EXPECT_EQ(placement.reported(QRect(100, 5, 332, 300), frame, area, false),
            QRect(100, 21, 332, 300));
}

}  // namespace
}  // namespace meterly
