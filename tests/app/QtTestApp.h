#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "support/TestEnvironment.h"

namespace meterly::test {

// Delivers every posted event (results that workers handed back to the UI thread).
inline void deliverPosted() {
  for (int i = 0; i < 8; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Spins the event loop until `done` holds or about five seconds have passed; the result of
// `done` at the end. For answers that come from another process (the bus).
inline bool spinUntil(const std::function<bool()>& done, int msecs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < msecs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return done();
}

// Counts the emissions of a signal from now on: auto count = countSignals(obj, &T::changed);
template <typename Sender, typename Signal>
std::shared_ptr<int> countSignals(Sender* sender, Signal signal) {
  auto count = std::make_shared<int>(0);
  QObject::connect(sender, signal, [count] { ++*count; });
  return count;
}

// One QApplication for every test of an executable, on the offscreen platform unless the
// environment names another. Each test executable registers it once.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) changeEnvironment("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "meterly-test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

}  // namespace meterly::test
