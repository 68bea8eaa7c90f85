#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "app/QtTestApp.h"

namespace meterly::test {

// An X server of the test's own (Xvfb), for the tray program on the X11 platform.
class TestDisplay {
 public:
  // `screen`: the size of its one screen, "WIDTHxHEIGHT".
  explicit TestDisplay(const QString& screen = QStringLiteral("1280x1024")) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return;
    // -displayfd: the server picks a free display and writes its number once it accepts clients.
    server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         screen + QStringLiteral("x24")});
    if (!server_.waitForStarted(10000)) return;
    QByteArray number;
    spinUntil([&] {
      number += server_.readAllStandardOutput();
      return number.contains('\n') || server_.state() == QProcess::NotRunning;
    }, 20000);
    if (number.trimmed().isEmpty()) return;
    name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
  }
  ~TestDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    server_.waitForFinished(5000);
  }
  QString name() const { return name_; }

 private:
  QProcess server_;
  QString name_;
};

}  // namespace meterly::test
