#pragma once

#include <QObject>

#include <functional>

class QTimer;

namespace meterly {

// A view's own clock: calls `onTick` every `seconds` from the moment it is made, for as long as
// its owner lives. Tests find a view's tickers and fire them instead of waiting.
class Ticker : public QObject {
  Q_OBJECT

 public:
  Ticker(int seconds, std::function<void()> onTick, QObject* owner);

  int intervalSeconds() const;
  void fire();

 private:
  QTimer* timer_;
  std::function<void()> onTick_;
};

}  // namespace meterly
