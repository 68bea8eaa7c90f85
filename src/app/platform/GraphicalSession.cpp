#include "app/platform/GraphicalSession.h"

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace meterly::GraphicalSession {

const char* const unavailableText =
    "Meterly 的托盘程序需要图形会话（未找到可用的 X11 或 Wayland 显示）；命令行模式 --dump、"
    "--diagnose、--check-update、--test-analytics 无需图形会话即可使用。\n";

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

QtMessageHandler earlierHandler = nullptr;

// While the application object is made: Qt's abort for a platform it could not load becomes our
// line and status 1; every other message goes on as before.
void duringStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(unavailableText, stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (earlierHandler != nullptr) {
    earlierHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

bool reachable() { return isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"); }

std::unique_ptr<QApplication> openApplication(int& argc, char** argv) {
  earlierHandler = qInstallMessageHandler(duringStart);
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(earlierHandler);
  return app;
}

}  // namespace meterly::GraphicalSession
