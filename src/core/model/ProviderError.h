/*
 * An exception that carries a kind and a message. It is built only through the notConfigured and
 * failed factories, because the constructor is private. what() returns the message's own buffer,
 * which stays valid while the error object lives.
 */
#pragma once

#include <exception>
#include <string>

namespace meterly {

// The failure a provider throws; what() is exactly the carried Chinese text.
class ProviderError : public std::exception {
 public:
  enum class Kind { notConfigured, failed };

  static ProviderError notConfigured(std::string message) {
    return ProviderError(Kind::notConfigured, std::move(message));
  }
  static ProviderError failed(std::string message) {
    return ProviderError(Kind::failed, std::move(message));
  }

  Kind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ProviderError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

}  // namespace meterly
