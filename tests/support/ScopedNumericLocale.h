#pragma once

#include <string>

#include "support/TempHome.h"

namespace meterly::test {

// Puts the C library's numbers (LC_NUMERIC) into a locale that writes a decimal comma, German,
// for the life of the object, and restores the previous one. The locale is compiled once per
// process with `localedef` into a temporary folder (LOCPATH), so the test needs no installed
// locales; `active()` is false where that cannot be done (no locale sources, no localedef).
// Made before anything that starts a thread, as every change of the environment
// (TestEnvironment.h); it throws otherwise.
class ScopedNumericLocale {
 public:
  ScopedNumericLocale();
  ~ScopedNumericLocale();
  ScopedNumericLocale(const ScopedNumericLocale&) = delete;
  ScopedNumericLocale& operator=(const ScopedNumericLocale&) = delete;

  bool active() const { return active_; }

 private:
  bool active_ = false;
  std::string previous_;
  ScopedEnv env_;
};

}  // namespace meterly::test
