#pragma once

#include <optional>
#include <string>

#include "core/update/UpdateInfo.h"

namespace meterly {

// The store's view of the update check: a case and its payload.
struct UpdateCheckState {
  enum class Kind { upToDate, available, failed, idle, checking };

  Kind kind = Kind::idle;
  std::string text;                // upToDate: the current version; failed: the description
  std::optional<UpdateInfo> info;  // available: the update

  static UpdateCheckState upToDate(std::string current) {
    return {Kind::upToDate, std::move(current), std::nullopt};
  }
  static UpdateCheckState available(UpdateInfo update) {
    return {Kind::available, {}, std::move(update)};
  }
  static UpdateCheckState failed(std::string message) {
    return {Kind::failed, std::move(message), std::nullopt};
  }
  static UpdateCheckState idle() { return {}; }
  static UpdateCheckState checking() { return {Kind::checking, {}, std::nullopt}; }

  bool operator==(const UpdateCheckState&) const = default;
};

}  // namespace meterly
