/*
 * Wraps a repeating coarse QTimer that calls a stored callback. fire() can also be called
 * directly.
 */
#include "app/views/kit/Ticker.h"

#include <QTimer>

namespace meterly {

Ticker::Ticker(int seconds, std::function<void()> onTick, QObject* owner)
    : QObject(owner), timer_(new QTimer(this)), onTick_(std::move(onTick)) {
  timer_->setInterval(seconds * 1000);
  timer_->setTimerType(Qt::CoarseTimer);
  connect(timer_, &QTimer::timeout, this, &Ticker::fire);
  timer_->start();
}

// Integer division gives whole seconds back, since the interval was set from whole seconds.
int Ticker::intervalSeconds() const { return timer_->interval() / 1000; }

void Ticker::fire() {
  if (onTick_) onTick_();
}

}  // namespace meterly
