#pragma once

#include <memory>

class QApplication;

namespace meterly::GraphicalSession {

// What the tray program says, as one line on standard error, when it has no window system.
extern const char* const unavailableText;

// Whether the environment leads Qt to a window system: a platform named in QT_QPA_PLATFORM (the
// tests' offscreen one too), or an X or Wayland display.
bool reachable();

// The application object. A window system that cannot be had after all (a display that does not
// answer) ends the process with `unavailableText` and status 1 instead of Qt's abort.
std::unique_ptr<QApplication> openApplication(int& argc, char** argv);

}  // namespace meterly::GraphicalSession
