#include "support/ScopedNumericLocale.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "support/TempHome.h"

namespace meterly::test {
namespace {

constexpr const char* kLocale = "de_DE.UTF-8";

// The folder holding the compiled locale; empty when it could not be made.
// Kept on the heap for the whole run: the clean-up below runs at exit, after
// function-local statics may already be destroyed.
const std::string& localeFolder() {
  static const std::string& folder = *new std::string([] {
    std::string made;
    try {
      made = makeTempFolder("meterly-locale");
    } catch (...) {
      return std::string();
    }
    const std::string command = "localedef -i de_DE -f UTF-8 '" + made + "/" + kLocale +
                                "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (!std::filesystem::exists(made + "/" + kLocale + "/LC_NUMERIC")) {
      std::filesystem::remove_all(made);
      return std::string();
    }
    static_cast<void>(status);  // localedef warns (and exits non-zero) on harmless details
    std::atexit([] { std::filesystem::remove_all(localeFolder()); });
    return made;
  }());
  return folder;
}

}  // namespace

ScopedNumericLocale::ScopedNumericLocale() {
  // setlocale changes what every thread's number formatting reads, as LOCPATH is environment.
  requireNoOtherThreads("ScopedNumericLocale");
  if (const char* current = std::setlocale(LC_NUMERIC, nullptr)) previous_ = current;
  const std::string& folder = localeFolder();
  if (folder.empty()) return;
  env_.set("LOCPATH", folder);
  active_ = std::setlocale(LC_NUMERIC, kLocale) != nullptr;
}

ScopedNumericLocale::~ScopedNumericLocale() {
  // With other threads running the locale stays until the process ends (TestEnvironment.h).
  if (threadsThatMayReadTheEnvironment().empty()) {
    std::setlocale(LC_NUMERIC, previous_.empty() ? "C" : previous_.c_str());
  }
  env_.restore();
}

}  // namespace meterly::test
