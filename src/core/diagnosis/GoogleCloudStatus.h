#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/OfficialRadarSnapshot.h"

namespace meterly::DegradationDiagnostics {

// The ongoing AI incidents of Google Cloud's incidents feed (a JSON array of incident objects)
// as one status: "none", or "major"/"minor" by the first matching incident. Absent when the text
// is not a JSON array of objects. `pageURL` goes into every result.
std::optional<OfficialServiceStatus> parseGoogleCloudAIIncidents(std::string_view text,
                                                                 const std::string& pageURL);

}  // namespace meterly::DegradationDiagnostics
