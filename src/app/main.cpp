// The tray program, started by the `meterly` command when no command-line switch is given.

#include <clocale>

#include "app/MeterlyApp.h"
#include "platform/CoreDumps.h"
#include "platform/MemoryAdvice.h"

using namespace meterly;

int main(int argc, char** argv) {
  CoreDumps::disableUnlessAsked();
  std::setlocale(LC_ALL, "");
  MemoryAdvice::limitArenas();
  MemoryAdvice::fixAllocatorThresholds();
  return MeterlyApp::exec(argc, argv);
}
