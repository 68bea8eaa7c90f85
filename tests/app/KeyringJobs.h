#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "app/QtTestApp.h"

namespace meterly::test {

// The keyring jobs the settings page hands over, kept until the test runs them: `SettingsServices`
// takes `queue()` as its `runKeyringJob`.
class KeyringJobs {
 public:
  std::function<void(std::function<void()>)> queue() {
    return [this](std::function<void()> job) { waiting_.push_back(std::move(job)); };
  }
  // Runs the waiting jobs in the order given, then hands their results over.
  void runAll() {
    while (!waiting_.empty()) {
      auto job = std::move(waiting_.front());
      waiting_.pop_front();
      job();
    }
    deliverPosted();
  }
  std::size_t size() const { return waiting_.size(); }

 private:
  std::deque<std::function<void()>> waiting_;
};

}  // namespace meterly::test
