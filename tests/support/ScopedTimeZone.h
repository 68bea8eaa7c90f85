#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace meterly::test {

// Sets the process time zone (TZ) for the lifetime of the object and restores the previous one.
// POSIX zone strings such as "CST-8" (UTC+8) need no time-zone database.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace meterly::test
