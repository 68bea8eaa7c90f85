#pragma once

#include <QObject>

#include <functional>

namespace meterly::test {

// Runs a function when its slot is called (a bus signal connected to it arrived).
class MarkerCatcher : public QObject {
  Q_OBJECT

 public:
  explicit MarkerCatcher(std::function<void()> onCaught) : onCaught_(std::move(onCaught)) {}

 public slots:
  void caught() { onCaught_(); }

 private:
  std::function<void()> onCaught_;
};

}  // namespace meterly::test
