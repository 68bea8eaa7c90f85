/*
 * Collects every Qt log message whose category equals the one given to the constructor, by
 * installing a process-wide handler and putting the previous one back on destruction. The handler
 * is a captureless lambda, so the category and lines live in static members under one mutex:
 * constructing a second capture resets them for both, and lines() returns a copy.
 */
#pragma once

#include <QLoggingCategory>
#include <QString>

#include <mutex>
#include <string>
#include <vector>

namespace meterly::test {

// Keeps what the app logs under one category while it lives, from any thread.
class LogCapture {
 public:
  explicit LogCapture(const char* category) {
    {
      const std::lock_guard lock(mutex_);
      category_ = category;
      lines_.clear();
    }
    previous_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
          const std::lock_guard lock(mutex_);
          // Messages without a category are dropped; the name is compared by value, not by
          // pointer.
          if (context.category != nullptr && category_ == context.category) {
            lines_.push_back(message);
          }
        });
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<QString> lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  static inline std::mutex mutex_;
  static inline std::string category_;
  static inline std::vector<QString> lines_;
  QtMessageHandler previous_;
};

}  // namespace meterly::test
