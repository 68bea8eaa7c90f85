// The `meterly` command: the command-line modes run here, without Qt or any GUI library; without
// a switch the tray program takes over the process.

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "launcher/GuiProgram.h"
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
  const auto gui = GuiProgram::locate();
  if (!gui) {
    std::cerr << "未找到 Meterly 的托盘程序 meterly-gui（应在本程序旁边或 ../libexec/meterly/ 中）。\n";
    return 1;
  }
  GuiProgram::exec(*gui, argv);
  std::cerr << "无法启动 " << *gui << "：" << std::strerror(errno) << "\n";
  return 1;
}
