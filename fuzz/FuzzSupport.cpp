/*
 * Helpers shared by the fuzz targets: they cut a fuzz input at NUL bytes into fields, parse JSON,
 * and check that the text that snapshots, windows, metrics and status reports will show is left
 * unchanged by cleanOutsideText and is no longer than ShownText::maxCharacters code points.
 * holdsKeyLikeString looks for strings shaped like credentials. One scratch folder per process is
 * made on first use, with mkdtemp under Paths::tempDir, and removed at exit; writeScratchFile puts
 * files into it and aborts on any failure.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/OutsideText.h"
#include "base/UniqueFd.h"
#include "platform/JsonText.h"
#include "platform/Paths.h"

namespace meterly::fuzz {

// Gives at most `most` pieces, and the last one keeps the rest with any further NULs: "a\0b\0c"
// with most 2 gives "a" and "b\0c"; a `most` of 0 or 1 gives the whole input.
std::vector<std::string_view> parts(std::string_view input, std::size_t most) {
  std::vector<std::string_view> cut;
  while (cut.size() + 1 < most) {
    const auto nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    cut.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  cut.push_back(input);
  return cut;
}

std::optional<nlohmann::json> json(std::string_view input) { return JsonText::parse(input); }

// Text counts as clean when cleaning it changes nothing.
bool isCleanLine(std::string_view text) { return cleanOutsideText(text) == text; }

bool isCleanIfPresent(const std::optional<std::string>& text) {
  return !text || isCleanLine(*text);
}

bool isShownText(std::string_view text) {
  std::size_t codePoints = 0;
  // Counts code points by counting the bytes that are not UTF-8 continuation bytes (10xxxxxx):
  // "é", bytes C3 A9, counts as 1.
  for (const char ch : text) codePoints += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return isCleanLine(text) && codePoints <= ShownText::maxCharacters;
}

bool isShownIfPresent(const std::optional<ShownText>& text) {
  return !text || isShownText(*text);
}

// A title may wrap one name in a U+2068 … U+2069 pair; each of the three pieces is checked by
// itself, and the length limit covers the whole text, the marks included.
bool isShownTitle(std::string_view text) {
  constexpr std::string_view start = "\u2068";
  constexpr std::string_view end = "\u2069";
  const std::size_t open = text.find(start);
  if (open == std::string_view::npos) return isShownText(text);
  const std::size_t close = text.find(end, open);
  // An opening mark without a closing one after it fails.
  if (close == std::string_view::npos) return false;
  const std::string_view before = text.substr(0, open);
  const std::string_view name = text.substr(open + start.size(), close - open - start.size());
  const std::string_view after = text.substr(close + end.size());
  std::size_t codePoints = 0;
  for (const char ch : text) codePoints += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  // Each piece clean: no other bidirectional control, no second pair.
  return isCleanLine(before) && isCleanLine(name) && isCleanLine(after) &&
         codePoints <= ShownText::maxCharacters;
}

bool allShown(const std::vector<QuotaWindow>& windows) {
  return std::all_of(windows.begin(), windows.end(), [](const QuotaWindow& w) {
    return isShownTitle(w.title) && isShownIfPresent(w.note);
  });
}

bool allShown(const std::vector<Metric>& metrics) {
  return std::all_of(metrics.begin(), metrics.end(), [](const Metric& m) {
    return isShownText(m.label) && isShownText(m.value) && isShownIfPresent(m.detail);
  });
}

bool allShown(const ProviderSnapshot& s) {
  const bool expiries = std::all_of(s.expiries.begin(), s.expiries.end(),
                                    [](const ExpiryInfo& e) { return isShownText(e.label); });
  return expiries && allShown(s.windows) && allShown(s.metrics) && allShown(s.accountNotes) &&
         isShownIfPresent(s.headline) && isShownIfPresent(s.message) &&
         isShownIfPresent(s.planType) && isShownIfPresent(s.periodTokensLabel);
}

bool allShown(const OfficialServiceStatus& status) {
  return isShownText(status.indicator) && isShownText(status.summary) &&
         isShownIfPresent(status.incidentTitle) &&
         std::all_of(status.degradedComponents.begin(), status.degradedComponents.end(),
                     [](const ShownText& name) { return isShownText(name); });
}

bool allShown(const OfficialRadarSnapshot& radar) {
  return isShownText(radar.verdict) && isShownIfPresent(radar.probShortLabel) &&
         isShownIfPresent(radar.signalNote) && isShownIfPresent(radar.sourceName) &&
         isShownIfPresent(radar.errorMessage) &&
         (!radar.serviceStatus || allShown(*radar.serviceStatus));
}

bool holdsKeyLikeString(std::string_view text) {
  // Compiled once on the first call; a match anywhere in the text is enough.
  static const RE2 keys[] = {
      RE2(R"(\bsk-[A-Za-z0-9_-]{6,})"),
      RE2(R"(\bAIza[A-Za-z0-9_-]{20,})"),
      RE2(R"(\beyJ[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}\.)"),
  };
  const re2::StringPiece piece(text.data(), text.size());
  for (const RE2& key : keys) {
    if (RE2::PartialMatch(piece, key)) return true;
  }
  return false;
}

namespace {

struct Scratch {
  // mkdtemp replaces the six X's with a unique name; if the folder cannot be made, the process
  // aborts.
  Scratch() {
    std::string pattern = Paths::tempDir() + "/meterly-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

// The static is built on the first call and its destructor deletes the folder tree at program
// exit, ignoring errors.
const std::string& scratchFolder() {
  static const Scratch scratch;
  return scratch.path;
}

// `name` may hold subfolders, which are created first; the file is made or truncated with mode
// 0600, written in a loop until all bytes are out, and its full path is returned.
std::string writeScratchFile(const std::string& name, std::string_view contents) {
  const std::string path = scratchFolder() + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) std::abort();
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd.get(), contents.data() + done, contents.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return path;
}

}  // namespace meterly::fuzz
