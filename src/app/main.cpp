// The tray program, started by the `meterly` command when no command-line switch is given.

#include <clocale>

#include "app/MemoryTrim.h"
#include "app/MeterlyApp.h"
#include "core/util/Interruption.h"
#include "platform/CoreDumps.h"

using namespace meterly;

int main(int argc, char** argv) {
  CoreDumps::disableUnlessAsked();
  std::setlocale(LC_ALL, "");
  MemoryTrim::setUpAllocator();
  // A session that ends (SIGTERM at logout) or Ctrl-C ends a live probe's tool and its folder too.
  Interruption::watchTerminationSignals();
  return MeterlyApp::exec(argc, argv);
}
