#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <mutex>
#include <utility>

namespace meterly {

// Lets worker threads hand results to a QObject on its own thread, only while it exists. The
// object keeps one as a member and calls `cut()` first thing in its destructor; a result posted
// before that is dropped by Qt together with the object's other pending events.
class Lifeline {
  struct State {
    std::mutex mutex;
    QObject* owner = nullptr;
  };

 public:
  explicit Lifeline(QObject* owner) : state_(std::make_shared<State>()) { state_->owner = owner; }
  ~Lifeline() { cut(); }
  Lifeline(const Lifeline&) = delete;
  Lifeline& operator=(const Lifeline&) = delete;

  void cut() {
    std::lock_guard lock(state_->mutex);
    state_->owner = nullptr;
  }

  // A copyable handle for a worker: `post(f)` runs f on the owner's thread, unless it is gone.
  class Handle {
   public:
    template <typename F>
    void post(F&& f) const {
      std::lock_guard lock(state_->mutex);
      if (state_->owner == nullptr) return;
      QMetaObject::invokeMethod(state_->owner, std::forward<F>(f), Qt::QueuedConnection);
    }

   private:
    friend class Lifeline;
    explicit Handle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  Handle handle() const { return Handle(state_); }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace meterly
