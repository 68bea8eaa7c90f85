#pragma once

#include <optional>
#include <string>

namespace meterly::test {

// Puts the C library's numbers (LC_NUMERIC) into a locale that writes a decimal comma, German,
// for the life of the object, and restores the previous one. The locale is compiled once per
// process with `localedef` into a temporary folder (LOCPATH), so the test needs no installed
// locales; `active()` is false where that cannot be done (no locale sources, no localedef).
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
  std::optional<std::string> previousLocPath_;
};

}  // namespace meterly::test
