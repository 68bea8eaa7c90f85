/*
 * Finds the agy tool, checks its version, runs it once in a throwaway working folder for a JSON
 * usage report, and turns that report into a provider snapshot. candidates builds an ordered
 * search list, and executable walks it and takes the first entry that Shell::trustedProgram
 * accepts. fetch calls supportsUsageReport on the "--version" output before it asks for "/usage",
 * then hands the report's stdout to parseReport. parseReport checks the envelope (status, command
 * name, data.groups) and emits one quota window for each enabled bucket that has a usable
 * remaining fraction and label; it throws when no bucket qualifies.
 */
#include "providers/antigravity/AntigravityCli.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/model/ProviderError.h"
#include "core/util/DateUtil.h"
#include "core/util/LooseJson.h"
#include "core/util/Shell.h"
#include "core/util/WorkFolder.h"
#include "platform/Paths.h"
#include "base/Ascii.h"
#include "base/ShownTextForms.h"
#include "base/Whitespace.h"
#include "providers/antigravity/AntigravityText.h"

namespace meterly::AntigravityCLI {

namespace {

// fetch throws this message as notConfigured when the version check fails; fetch and parseReport
// throw the three messages below as failed.
const char* const kNeedsNewerTool =
    "查看额度需要 Antigravity CLI 1.1.11 或更高版本。请更新 agy 后刷新。";
const char* const kReportFailed =
    "Antigravity CLI 未能读取额度。请在终端打开 agy，确认账号和网络后刷新。";
const char* const kInvalidReport = "Antigravity CLI 未返回有效的额度报告。";
const char* const kNoQuota = "Antigravity CLI 暂未返回可用额度。";

// Compares two runs of digits as whole numbers, however long.
int compareDigits(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  // Leading zeros are stripped first, keeping one digit, so the longer run is the larger number:
  // "011" against "9" becomes "11" against "9", and since 2 > 1 the result is 1.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Runs of equal length compare lexicographically, which matches numeric order when both hold
  // only digits.
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

bool isArrayOfObjects(const Json* value) {
  // A null or non-array value is rejected, but an empty array passes because all_of over no
  // elements is true.
  if (!value || !value->is_array()) return false;
  return std::all_of(value->begin(), value->end(), [](const Json& v) { return v.is_object(); });
}

// A bucket counts as disabled only when "disabled" is true or a nonzero number; strings, null or a
// missing member leave it enabled.
bool isDisabled(const Json& bucket) {
  const Json* disabled = member(bucket, "disabled");
  if (!disabled) return false;
  if (disabled->is_boolean()) return disabled->get<bool>();
  if (disabled->is_number()) return disabled->get<double>() != 0;
  return false;
}

// A present but empty text is treated as absent, so the label fallbacks in parseReport move on to
// the next key.
std::optional<std::string> nonEmptyText(const Json& object, std::string_view key) {
  auto text = shownStr(object, key);
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

// Order matters because executable takes the first trusted match. Example: home "/home/u" and PATH
// "/usr/bin::bin:/usr/local/bin" give /home/u/.local/bin/agy, the Linuxbrew path,
// /usr/local/bin/agy, then /usr/bin/agy; the empty entry and "bin" are skipped, and the last entry
// is already listed.
std::vector<std::string> candidates(const std::string& home, const std::string& path) {
  std::vector<std::string> list;
  if (!home.empty() && home.front() == '/') list.push_back(Paths::joinPath(home, ".local/bin/agy"));
  list.push_back("/home/linuxbrew/.linuxbrew/bin/agy");
  list.push_back("/usr/local/bin/agy");
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    // Relative entries would resolve against whatever folder we happen to run in.
    if (!entry.empty() && entry.front() == '/') {
      std::string candidate = Paths::joinPath(entry, "agy");
      if (std::find(list.begin(), list.end(), candidate) == list.end()) {
        list.push_back(std::move(candidate));
      }
    }
    // The break comes after the entry is handled, so the text after the last colon, or the whole
    // string when there is no colon, is still examined; a trailing colon leaves an empty final
    // entry, which is skipped.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return list;
}

std::optional<std::string> executable(const std::string& home, const std::string& path) {
  for (const auto& candidate : candidates(home, path)) {
    if (Shell::trustedProgram(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> executable() {
  // An unset PATH is treated as empty, which leaves only the three fixed places.
  const char* path = std::getenv("PATH");
  return executable(Paths::home(), path ? path : "");
}

bool supportsUsageReport(std::string_view versionText) {
  const std::string version = trimWhitespace(versionText);
  std::vector<std::string_view> parts;
  std::string_view rest(version);
  while (true) {
    const auto dot = rest.find('.');
    parts.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (parts.size() != 3) return false;
  for (auto part : parts) {
    if (part.empty() || !std::all_of(part.begin(), part.end(),
                                     [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
  }
  // The first part that differs decides: "1.2.0" wins on the second part, "1.1.9" loses because 9
  // < 11, and "1.1.11" ties on all three parts and is accepted.
  static constexpr std::string_view minimum[3] = {"1", "1", "11"};
  for (int i = 0; i < 3; ++i) {
    const int order = compareDigits(parts[i], minimum[i]);
    if (order != 0) return order > 0;
  }
  return true;
}

ProviderSnapshot fetch(const std::string& toolPath, Date now, const Options& options) {
  // The WorkFolder holds the "open" link and is the working directory of both runs.
  WorkFolder folder(options.workRoot.empty() ? Paths::runtimeDir() : options.workRoot,
                    "meterly-agy-");
  const std::string openLink = Paths::joinPath(folder.path(), "open");
  // Creates a link named "open" that points to /usr/bin/false; a failure throws std::system_error
  // carrying errno.
  if (::symlink("/usr/bin/false", openLink.c_str()) != 0) {
    throw std::system_error(errno, std::generic_category(), "无法创建 " + openLink);
  }

  // With the folder first on the search path, a tool that tries to open a page runs
  // /usr/bin/false instead; the environment itself carries none of our secrets.
  Shell::Environment environment = Shell::childEnvironment();
  // Only the working folder and fixed system folders are searched, so "open" resolves to the link
  // before any real opener.
  environment["PATH"] = folder.path() + ":/usr/bin:/bin:/usr/sbin:/sbin";
  environment["BROWSER"] = "/usr/bin/false";
  environment["AGY_CLI_DISABLE_AUTO_UPDATE"] = "true";

  auto version =
      Shell::run(toolPath, {"--version"}, options.versionTimeout, folder.path(), environment);
  // Any failure at this step (no result, time-out, non-zero exit or an unsupported version) is
  // reported as a missing newer tool, not as a failed report.
  if (!version || version->timedOut || version->status != 0 ||
      !supportsUsageReport(version->stdoutText)) {
    throw ProviderError::notConfigured(kNeedsNewerTool);
  }

  // The tool's own 20 s print time-out sits inside the default 25 s reportTimeout.
  auto report = Shell::run(toolPath,
                           {"--disable-slash-commands=false", "--print", "/usage",
                            "--output-format", "json", "--print-timeout", "20s"},
                           options.reportTimeout, folder.path(), environment);
  if (!report || report->timedOut || report->status != 0) {
    throw ProviderError::failed(kReportFailed);
  }
  return parseReport(report->stdoutText, now);
}

ProviderSnapshot parseReport(std::string_view bytes, Date now) {
  auto root = parseJson(bytes);
  // Each envelope check throws the same invalid-report error.
  if (!root || !root->is_object() || str(*root, "status") != "SUCCESS") {
    throw ProviderError::failed(kInvalidReport);
  }
  const Json* command = member(*root, "command");
  if (!command || !command->is_object() || str(*command, "name") != "usage") {
    throw ProviderError::failed(kInvalidReport);
  }
  const Json* data = member(*command, "data");
  if (!data || !data->is_object()) throw ProviderError::failed(kInvalidReport);
  const Json* groups = member(*data, "groups");
  // One non-object element in groups rejects the whole report, whereas bad groups or buckets
  // further down are only skipped.
  if (!isArrayOfObjects(groups)) throw ProviderError::failed(kInvalidReport);

  std::vector<QuotaWindow> windows;
  for (const Json& group : *groups) {
    const auto name = nonEmptyText(group, "name");
    if (!name) continue;
    const std::string lowered = asciiLowercased(*name);
    // The two known group names, compared case-insensitively, get short titles; any other name is
    // kept as given.
    const std::string groupTitle = lowered == "gemini models"           ? "Gemini"
                                   : lowered == "claude and gpt models" ? "Claude / GPT"
                                                                        : *name;
    const Json* buckets = member(group, "buckets");
    if (!isArrayOfObjects(buckets)) continue;
    for (const Json& bucket : *buckets) {
      if (isDisabled(bucket)) continue;
      const Json* fraction = member(bucket, "remaining_fraction");
      if (!fraction || !fraction->is_number()) continue;
      const double remaining = fraction->get<double>();
      // The negated test also skips NaN; the bounds 0 and 1 themselves are kept.
      if (!(remaining >= 0 && remaining <= 1)) continue;

      std::optional<std::string> label;
      // The "weekly" and "5h" windows get fixed labels; any other bucket falls back to its name,
      // then its id.
      const auto window = str(bucket, "window");
      if (window == "weekly") {
        label = "每周";
      } else if (window == "5h") {
        label = "5 小时窗口";
      } else {
        label = nonEmptyText(bucket, "name");
        if (!label) label = nonEmptyText(bucket, "id");
      }
      if (!label) continue;

      QuotaWindow quota;
      // A group named by the answer comes first in our title: it is kept apart from the label.
      quota.title = groupTitle == *name ? namedTitle(ShownText::clean(*name), ShownText::clean(*label))
                                        : ShownText::clean(groupTitle + " · " + *label);
      // Example: a remaining fraction of 0.25 gives 75 percent used.
      quota.usedPercent = (1 - remaining) * 100;
      if (const Json* reset = member(bucket, "reset_time")) {
        // A reset time is kept only when it parses to a positive epoch, so zero or earlier times
        // leave resetsAt empty.
        if (auto date = DateUtil::parseFlexible(reset); date && date->seconds > 0) {
          quota.resetsAt = date;
        }
      }
      windows.push_back(std::move(quota));
    }
  }
  // A report whose groups yield no usable bucket is an error, not an empty snapshot.
  if (windows.empty()) throw ProviderError::failed(kNoQuota);

  ProviderSnapshot snapshot;
  snapshot.kind = ProviderKind::antigravity;
  snapshot.headline = ShownText::literal("Antigravity CLI");
  snapshot.windows = std::move(windows);
  snapshot.state = SnapshotState::ok;
  snapshot.updatedAt = now;
  return snapshot;
}

}  // namespace meterly::AntigravityCLI
