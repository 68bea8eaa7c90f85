#pragma once

#include <functional>

#include "core/model/Date.h"

namespace meterly::PanelClock {

// The time the panel's views draw with: the system clock, unless a test fixed it.
Date now();

// Replaces the clock for as long as the object lives (tests only).
class Override {
 public:
  explicit Override(std::function<Date()> clock);
  ~Override();
  Override(const Override&) = delete;
  Override& operator=(const Override&) = delete;

 private:
  std::function<Date()> previous_;
};

}  // namespace meterly::PanelClock
