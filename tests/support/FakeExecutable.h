#pragma once

#include <string>

#include "support/TempHome.h"

namespace meterly::test {

// A temporary bin folder of small shell scripts standing in for outside tools. With
// `prependToPath`, the folder leads PATH while this object lives.
class FakeExecutable {
 public:
  // An existing folder to write the scripts into instead, for example a temporary home's
  // ~/.local/bin; it is left in place.
  struct InFolder {
    std::string dir;
  };

  explicit FakeExecutable(bool prependToPath = false);
  explicit FakeExecutable(InFolder folder);
  FakeExecutable(const FakeExecutable&) = delete;
  FakeExecutable& operator=(const FakeExecutable&) = delete;
  ~FakeExecutable();

  const std::string& dir() const { return dir_; }

  // Writes "#!/bin/sh" followed by `body` as the executable `name` and returns its full path.
  std::string script(const std::string& name, const std::string& body, mode_t mode = 0755);

  // Puts the folder in front of PATH (restored when this object goes).
  void prependToPath();

 private:
  std::string dir_;
  bool owned_ = true;
  ScopedEnv env_;
};

}  // namespace meterly::test
