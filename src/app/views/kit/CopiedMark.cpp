#include "app/views/kit/CopiedMark.h"

#include <QTimer>

#include <cmath>

#include "app/views/kit/PanelClock.h"

namespace meterly {

CopiedMark::CopiedMark(int durationMs, QObject* parent)
    : QObject(parent), timer_(new QTimer(this)), durationMs_(durationMs) {
  timer_->setObjectName("copiedReset");
  timer_->setSingleShot(true);
  timer_->setInterval(durationMs);
  connect(timer_, &QTimer::timeout, this, &CopiedMark::timeUp);
}

void CopiedMark::mark() {
  until_ = PanelClock::now() + durationMs_ / 1000.0;
  timer_->start(durationMs_);  // a running time starts over
  set(true);
}

void CopiedMark::reset() {
  timer_->stop();
  set(false);
}

void CopiedMark::timeUp() {
  const double leftMs = std::ceil((until_ - PanelClock::now()) * 1000.0);
  // A clock set back by more than the whole time ends the mark as well.
  if (leftMs > 0 && leftMs <= durationMs_) {
    timer_->start(static_cast<int>(leftMs));
    return;
  }
  set(false);
}

void CopiedMark::set(bool on) {
  if (on_ == on) return;
  on_ = on;
  emit changed(on);
}

}  // namespace meterly
