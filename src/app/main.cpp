#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

using namespace meterly;

namespace {

int runTrayApp(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Meterly");
  QApplication::setQuitOnLastWindowClosed(false);

  QSystemTrayIcon tray(QIcon(":/icons/meterly.svg"));
  QMenu menu;
  QObject::connect(menu.addAction("退出 Meterly"), &QAction::triggered, &app,
                   &QApplication::quit);
  tray.setContextMenu(&menu);
  tray.setToolTip("Meterly");
  tray.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto mode = CommandLine::chooseMode(arguments);
  if (mode != CommandLine::Mode::app) {
    return CommandLine::run(mode, arguments, std::cout, std::cerr);
  }
  return runTrayApp(argc, argv);
}
