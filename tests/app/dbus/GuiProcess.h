#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

#include "app/QtTestApp.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

namespace meterly::test {

// The built tray program, run as a user starts it: on this test's session bus, in a temporary
// home, with every remote origin sent to a closed loopback port.
class GuiProcess {
 public:
  // `platform`: the Qt platform (offscreen, or xcb on the display `display`).
  explicit GuiProcess(TempHome& home, const QString& platform = QStringLiteral("offscreen"),
                      const QString& display = {}) {
    const std::string endpoints = home.writeFile("endpoints.json", unreachableEndpoints());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ANTHROPIC_ADMIN_KEY"));
    env.insert(QStringLiteral("METERLY_ENDPOINTS"), QString::fromStdString(endpoints));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    process_.setProcessEnvironment(env);
    process_.setProgram(QStringLiteral(METERLY_GUI_BINARY));
  }
  ~GuiProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  bool start() {
    process_.start();
    return process_.waitForStarted(10000);
  }
  // Waits (the event loop running) until it ends; false when it is still running then.
  bool waitForExit(int msecs = 20000) {
    return spinUntil([this] { return process_.state() == QProcess::NotRunning; }, msecs);
  }
  int exitCode() const { return process_.exitCode(); }
  qint64 pid() const { return process_.processId(); }
  QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }
  // Its standard error so far.
  QString errors() {
    errors_ += QString::fromUtf8(process_.readAllStandardError());
    return errors_;
  }
  bool saidOnStderr(const QString& text, int msecs = 20000) {
    return spinUntil([&] { return errors().contains(text); }, msecs);
  }

 private:
  QProcess process_;
  QString errors_;
};

// Whether a name is owned on the session bus.
inline bool busNameOwned(const QString& name) {
  QDBusConnectionInterface* daemon = QDBusConnection::sessionBus().interface();
  return daemon != nullptr && daemon->isServiceRegistered(name).value();
}

}  // namespace meterly::test
