#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/Date.h"

namespace meterly {

// An available update, as the update feed describes it.
struct UpdateInfo {
  std::string version;  // trimmed, without one leading "v"/"V"
  std::optional<std::int64_t> build;
  std::string downloadURL;  // an http(s) address; the home page when the feed gives none
  std::optional<std::string> releaseNotes;
  bool force = false;  // mandatory update
  std::optional<Date> publishedAt;

  bool operator==(const UpdateInfo&) const = default;
};

}  // namespace meterly
