#pragma once

#include <ctime>

#include "support/TempHome.h"

namespace meterly::test {

// Sets the process time zone (TZ) for the lifetime of the object and restores the previous one.
// POSIX zone strings such as "CST-8" (UTC+8) need no time-zone database. Made before anything
// that starts a thread, as every change of the environment (TestEnvironment.h); it throws
// otherwise.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    env_.set("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    env_.restore();
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  ScopedEnv env_;
};

}  // namespace meterly::test
