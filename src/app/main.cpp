#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "app/MeterlyApp.h"
#include "cli/CommandLine.h"
#include "platform/CoreDumps.h"

using namespace meterly;

int main(int argc, char** argv) {
  CoreDumps::disableUnlessAsked();
  std::setlocale(LC_ALL, "");
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto mode = CommandLine::chooseMode(arguments);
  if (mode != CommandLine::Mode::app) {
    return CommandLine::run(mode, arguments, std::cout, std::cerr);
  }
  return MeterlyApp::exec(argc, argv);
}
