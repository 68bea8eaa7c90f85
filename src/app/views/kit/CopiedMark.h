#pragma once

#include <QObject>

#include "core/model/Date.h"

class QTimer;

namespace meterly {

// The "已复制" mark of a copy button: on at a copy, off `durationMs` after the LAST copy, as the
// panel's clock (PanelClock) counts. One single-shot timer that every copy restarts, so a second
// click starts the time over and is never cut short by the end of the first click's time (the
// rule of every copy button of the panel). A timer that comes early by that clock waits out the
// rest of the time.
class CopiedMark : public QObject {
  Q_OBJECT

 public:
  CopiedMark(int durationMs, QObject* parent);

  bool isOn() const { return on_; }
  // Turns the mark on and starts its time over.
  void mark();
  // Turns it off at once (a new visit of the page).
  void reset();
  QTimer* timer() const { return timer_; }  // named "copiedReset"

 signals:
  void changed(bool on);

 private:
  void timeUp();
  void set(bool on);

  QTimer* timer_;
  int durationMs_;
  Date until_;
  bool on_ = false;
};

}  // namespace meterly
