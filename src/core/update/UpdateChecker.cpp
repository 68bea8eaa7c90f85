/*
 * Decides whether the application site's update feed offers a newer build for this Linux machine.
 * check sends the running version, build, architecture and platform in the query, fetches the JSON
 * feed and hands it to evaluate. evaluate overlays the "linux" section and reads the version. It
 * rejects a feed whose minimum OS is above this one, or whose version is not newer. Otherwise it
 * picks a download address, release notes, a force flag and a publication date. compareVersions,
 * through versionParts, drives both the version check and the OS check.
 */
#include "core/update/UpdateChecker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BuildInfo.h"
#include "base/Ascii.h"
#include "base/OutsideText.h"
#include "base/ShownText.h"
#include "core/util/DateUtil.h"
#include "core/util/Http.h"
#include "core/util/Url.h"
#include "base/Whitespace.h"
#include "core/model/ProviderError.h"
#include "platform/Endpoints.h"
#include "platform/OsInfo.h"

namespace meterly::UpdateChecker {

namespace {

// Names the feed section that overlays the top level, prefixes the platform-specific URL keys, and
// is sent as the platform query value.
const char* const platformSection = "linux";

// Removes one leading v or V only: "v1.2" gives "1.2" and "vv1" gives "v1".
std::string withoutLeadingV(std::string text) {
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.erase(0, 1);
  return text;
}

// Empty pieces are dropped: "1..2" gives {"1", "2"} and "" gives no pieces.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find(separator, start);
    const auto piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

// Text cleaned line by line, as shown on several lines: each line bounded as shown text is, and
// at most maxReleaseNoteLines of them, then a line "…".
std::string boundedLines(std::string_view lines) {
  std::string bounded;
  std::size_t count = 0;
  for (std::size_t start = 0; start <= lines.size(); ++count) {
    if (count != 0) bounded += '\n';
    // The "…" line is reached only while lines remain after maxReleaseNoteLines, because the loop
    // ends once start passes the end; exactly that many lines get no ellipsis.
    if (count == UpdateInfo::maxReleaseNoteLines) {
      bounded += "…";
      break;
    }
    // When there is no further break, find returns npos, and min turns it into the text's end.
    const std::size_t end = std::min(lines.find('\n', start), lines.size());
    bounded += ShownText::clean(lines.substr(start, end - start)).str();
    start = end + 1;
  }
  return bounded;
}

// A whole base-10 integer with an optional sign; absent when it does not parse or overflows.
std::optional<std::int64_t> parseInteger(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text or a lone sign is rejected.
  if (i == text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  // A negative number may reach one past INT64_MAX, so "-9223372036854775808" parses.
  const std::uint64_t limit =
      negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
               : std::uint64_t(std::numeric_limits<std::int64_t>::max());
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const auto digit = std::uint64_t(text[i] - '0');
    // Rejects before multiplying: magnitude*10+digit exceeds the limit exactly when magnitude >
    // (limit-digit)/10.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    // The limit itself cannot be negated as int64, so it maps straight to the minimum.
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                              : -static_cast<std::int64_t>(magnitude);
  }
  return static_cast<std::int64_t>(magnitude);
}

// "v1.2.3-beta" gives "1.2.3" and then {1, 2, 3}; a piece that does not parse counts as 0, so
// "1.x" gives {1, 0}.
std::vector<std::int64_t> versionParts(const std::string& version) {
  std::string text = withoutLeadingV(version);
  const auto pieces = split(text, '-');
  if (!pieces.empty()) text = pieces.front();
  std::vector<std::int64_t> parts;
  for (const auto& piece : split(text, '.')) parts.push_back(parseInteger(piece).value_or(0));
  return parts;
}

// The feed's build truncated toward zero; absent when it is no number or outside 64 bits.
std::optional<std::int64_t> buildNumber(const Json& feed) {
  const auto value = num(feed, "build");
  if (!value || !std::isfinite(*value)) return std::nullopt;
  const double truncated = std::trunc(*value);
  // The range is [-2^63, 2^63); 2^63 itself does not fit, so the cast below stays defined.
  if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(truncated);
}

// The first key in order whose value str reads as text wins; later keys are not consulted.
std::optional<std::string> firstText(const Json& feed, std::initializer_list<std::string_view> keys) {
  for (auto key : keys) {
    if (auto text = str(feed, key)) return text;
  }
  return std::nullopt;
}

// An http(s) download address that is not a Windows installer.
bool acceptableDownload(const std::string& text) {
  // Only the last path segment's extension is checked, case-insensitively: "Setup.EXE" is
  // rejected, "app.tar.gz" (extension "gz") passes, and a segment without a dot passes.
  const auto url = Url::parse(text);
  if (!url || !url->isHttpOrHttps()) return false;
  const auto slash = url->path.rfind('/');
  const std::string last = slash == std::string::npos ? url->path : url->path.substr(slash + 1);
  const auto dot = last.rfind('.');
  const std::string extension =
      dot == std::string::npos ? "" : asciiLowercased(last.substr(dot + 1));
  return extension != "exe" && extension != "msi";
}

}  // namespace

std::string currentVersion() {
  const std::string version = BuildInfo::version;
  return version.empty() ? "0.1.0" : version;
}

std::int64_t currentBuild() { return BuildInfo::build; }

std::string currentOSVersion() { return OsInfo::osVersion(); }

std::string currentArch() { return OsInfo::architecture(); }

bool siteConfigured() { return !Endpoints::origin("appSite").empty(); }

std::string feedURL() { return Endpoints::origin("appSite") + "/api/latest.json"; }

std::string fallbackDownloadURL() { return Endpoints::origin("appSite") + "/"; }

// Numeric and part by part, so "1.10" beats "1.9", and "1.2" equals "1.2.0" because the missing
// part counts as 0.
int compareVersions(const std::string& a, const std::string& b) {
  const auto left = versionParts(a);
  const auto right = versionParts(b);
  const std::size_t count = std::max(left.size(), right.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t x = i < left.size() ? left[i] : 0;
    const std::int64_t y = i < right.size() ? right[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::optional<UpdateInfo> evaluate(const Json& rawFeed, const std::string& current,
                                   std::int64_t build, const std::string& currentOS,
                                   const std::string& arch) {
  if (!rawFeed.is_object()) return std::nullopt;
  // The overlay works on a copy, so the caller's feed is left unchanged; section keys replace
  // top-level keys of the same name.
  Json feed = rawFeed;
  if (const Json* section = member(rawFeed, platformSection); section && section->is_object()) {
    for (const auto& [key, value] : section->items()) feed[key] = value;
  }

  const auto versionText = firstText(feed, {"version", "latest_version"});
  if (!versionText) return std::nullopt;
  std::string version = trimWhitespace(cleanOutsideText(*versionText));
  if (version.empty()) return std::nullopt;
  version = withoutLeadingV(version);

  // An empty minimum is ignored. A kernel release such as "6.8.0-45-generic" compares as {6, 8,
  // 0}, so a minimum of "5.15" does not reject it.
  if (const auto minimum = firstText(feed, {"min_os", "minOS"});
      minimum && !minimum->empty() && compareVersions(currentOS, *minimum) < 0) {
    return std::nullopt;
  }

  const auto offeredBuild = buildNumber(feed);
  const int order = compareVersions(version, withoutLeadingV(current));
  // An equal version is newer only when the feed gives a build strictly above the running one:
  // current 1.2.0 build 40 against feed "1.2" build 41 is newer, and with no feed build it is not.
  const bool newer = order > 0 || (order == 0 && offeredBuild && *offeredBuild > build);
  if (!newer) return std::nullopt;

  UpdateInfo info;
  info.version = ShownText::clean(version);
  info.build = offeredBuild;
  // The site's home page stays the address unless a key, tried from most to least specific, holds
  // an acceptable URL; an unacceptable value does not end the search.
  info.downloadURL = fallbackDownloadURL();
  for (const std::string& key :
       {std::string(platformSection) + "_" + arch + "_url", arch + "_url",
        std::string(platformSection) + "_url", std::string("download_url"),
        std::string("downloadUrl"), std::string("url")}) {
    const auto text = str(feed, key);
    if (!text) continue;
    const std::string candidate = trimWhitespace(*text);
    if (acceptableDownload(candidate)) {
      info.downloadURL = candidate;
      break;
    }
  }

  if (const auto notes = firstText(feed, {"release_notes", "releaseNotes", "notes", "changelog"})) {
    // Notes are shown on several lines: each line is shown text (cleaned and bounded), the
    // breaks between them stay, and a long list keeps its first lines.
    const std::string trimmed = trimWhitespace(cleanOutsideLines(*notes));
    if (!trimmed.empty()) info.releaseNotes = boundedLines(trimmed);
  }

  // "force" decides when it reads as a flag; otherwise "mandatory" does, and the default is false.
  info.force = flag(feed, "force").value_or(flag(feed, "mandatory").value_or(false));

  // Any "published_at" member is used even if it fails to parse; "publishedAt" is consulted only
  // when that key is missing.
  if (const Json* published = member(feed, "published_at")) {
    info.publishedAt = DateUtil::parseFlexible(published);
  } else {
    info.publishedAt = DateUtil::parseFlexible(member(feed, "publishedAt"));
  }
  return info;
}

std::optional<UpdateInfo> check(double timeoutSeconds) {
  // Throws before any request is built or sent.
  if (!siteConfigured()) throw ProviderError::notConfigured(std::string(noSiteText) + "。");
  const std::string version = currentVersion();
  const std::string os = currentOSVersion();
  const std::string arch = currentArch();

  HttpRequest request;
  // Version and architecture are percent-encoded; the build number and platform go in as they are.
  request.url = feedURL() + "?current=" + percentEncode(version) +
                "&build=" + std::to_string(currentBuild()) + "&arch=" + percentEncode(arch) +
                "&platform=" + platformSection;
  request.timeoutSeconds = timeoutSeconds;
  const std::string userAgent = "Meterly/" + version + " (Linux " + os + "; " + arch + ")";
  request.headers = {{"Accept", "application/json"}, {"User-Agent", userAgent}};
  HttpSession session = HTTP::shared();
  // The session carries the same user agent as the request header.
  session.userAgent = userAgent;
  // evaluate receives the same version and OS text that the request reported.
  return evaluate(HTTP::json(request, session), version, currentBuild(), os, arch);
}

}  // namespace meterly::UpdateChecker
