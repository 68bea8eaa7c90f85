#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/ShownText.h"
#include "core/model/Date.h"

namespace meterly {

// An available update, as the update feed describes it.
struct UpdateInfo {
  // The most lines of release notes kept; a longer list ends with a line "…".
  static constexpr std::size_t maxReleaseNoteLines = 40;

  ShownText version;  // trimmed, without one leading "v"/"V"
  std::optional<std::int64_t> build;
  std::string downloadURL;  // an http(s) address; the home page when the feed gives none
  // Lines of shown text joined with "\n", at most `maxReleaseNoteLines` of them.
  std::optional<std::string> releaseNotes;
  bool force = false;  // mandatory update
  std::optional<Date> publishedAt;

  bool operator==(const UpdateInfo&) const = default;
};

}  // namespace meterly
