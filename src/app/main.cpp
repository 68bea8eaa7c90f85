// The tray program, started by the `meterly` command when no command-line switch is given.

#include <clocale>

#include "app/MemoryTrim.h"
#include "app/MeterlyApp.h"
#include "platform/CoreDumps.h"

using namespace meterly;

int main(int argc, char** argv) {
  CoreDumps::disableUnlessAsked();
  std::setlocale(LC_ALL, "");
  MemoryTrim::setUpAllocator();
  return MeterlyApp::exec(argc, argv);
}
