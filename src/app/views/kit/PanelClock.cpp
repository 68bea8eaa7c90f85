/*
 * now() calls the installed clock if there is one, else Date::now(). Override swaps in a clock and
 * restores the previous one when destroyed, so overrides nest.
 */
#include "app/views/kit/PanelClock.h"

namespace meterly::PanelClock {
namespace {

std::function<Date()>& current() {
  static std::function<Date()> clock;
  return clock;
}

}  // namespace

Date now() { return current() ? current()() : Date::now(); }

Override::Override(std::function<Date()> clock) : previous_(std::move(current())) {
  current() = std::move(clock);
}

Override::~Override() { current() = std::move(previous_); }

}  // namespace meterly::PanelClock
