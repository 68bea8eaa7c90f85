#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/update/UpdateInfo.h"
#include "core/util/LooseJson.h"

namespace meterly::UpdateChecker {

inline constexpr double requestTimeoutSeconds = 8;

std::string currentVersion();    // the build's version, "0.1.0" when empty
std::int64_t currentBuild();     // the build number
std::string currentOSVersion();  // the running kernel release
std::string currentArch();       // the machine architecture, e.g. "x86_64"

// Whether an application site is configured (the `appSite` origin is not empty). Without one
// there is no feed to ask, and `check` says so without asking anything.
bool siteConfigured();
// The address line's text in place of the feed's address, and the failure's without one.
inline constexpr const char* noSiteText = "未配置更新站点";

std::string feedURL();              // the application site's "/api/latest.json", no query
std::string fallbackDownloadURL();  // the application site's home page

// Asks the update feed. An update that is newer and suits this system, or absent. Throws what
// HTTP::json throws (TransportError, HTTPStatusError, ProviderError), and without a site
// ProviderError::notConfigured ("未配置更新站点。") before any request.
std::optional<UpdateInfo> check(double timeoutSeconds = requestTimeoutSeconds);

// The update the feed offers over the running version, or absent. The feed's "linux" section
// replaces the top-level entries of the same names first.
std::optional<UpdateInfo> evaluate(const Json& feed, const std::string& currentVersion,
                                   std::int64_t currentBuild, const std::string& currentOS,
                                   const std::string& arch);

// -1, 0 or 1; "v1.2.3-beta" compares as 1.2.3, missing parts count as 0.
int compareVersions(const std::string& a, const std::string& b);

}  // namespace meterly::UpdateChecker
