#include "app/views/kit/CopiedMark.h"

#include <QTimer>

namespace meterly {

CopiedMark::CopiedMark(int durationMs, QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  timer_->setObjectName("copiedReset");
  timer_->setSingleShot(true);
  timer_->setInterval(durationMs);
  connect(timer_, &QTimer::timeout, this, [this] { set(false); });
}

void CopiedMark::mark() {
  timer_->start();  // a running time starts over
  set(true);
}

void CopiedMark::reset() {
  timer_->stop();
  set(false);
}

void CopiedMark::set(bool on) {
  if (on_ == on) return;
  on_ = on;
  emit changed(on);
}

}  // namespace meterly
