#pragma once

// What the fuzz targets share. A target is one file in fuzz/targets/:
//
//   #include "FuzzSupport.h"
//   #include "core/util/Jwt.h"
//
//   extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
//     const std::string_view input = meterly::fuzz::text(data, size);
//     meterly::JWT::decodePayload(input);  // must neither crash nor hang, whatever the bytes
//     return 0;
//   }
//
// with its seeds in fuzz/seeds/<name>/ (small real inputs, taken from the tests' fixtures).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ShownText.h"
#include "core/model/Date.h"
#include "core/model/OfficialRadarSnapshot.h"
#include "core/model/ProviderSnapshot.h"

// A property that must hold for every input: when it does not, the run ends as a finding.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace meterly::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at each NUL byte into at most `most` parts (the last takes the rest), for
// targets that need several texts (a page per part, a text and its key).
std::vector<std::string_view> parts(std::string_view input, std::size_t most);

// The input as JSON the way the program reads outside answers, or absent.
std::optional<nlohmann::json> json(std::string_view input);

// Whether the text still holds a key that maskKeyLikeStrings hides: an "sk-" or "AIza" key or a
// JWT, found as that function's rules find them.
bool holdsKeyLikeString(std::string_view text);

// Whether outside text was cleaned as it entered: valid UTF-8 on one line, with no control and
// no bidirectional control character (see cleanOutsideText).
bool isCleanLine(std::string_view text);
bool isCleanIfPresent(const std::optional<std::string>& text);

// Whether text to show is clean (isCleanLine) and within ShownText's bound. ShownText makes
// both hold; the checks prove the parsers' shown texts went through it.
bool isShownText(std::string_view text);
bool isShownIfPresent(const std::optional<ShownText>& text);
// A window's title: shown text that may hold, besides, one outside name set apart by our own
// isolates (U+2068 ... U+2069, namedTitle), opened once and closed.
bool isShownTitle(std::string_view text);
// Every shown text of what a parser returns.
bool allShown(const std::vector<QuotaWindow>& windows);
bool allShown(const std::vector<Metric>& metrics);
bool allShown(const ProviderSnapshot& snapshot);
bool allShown(const OfficialServiceStatus& status);
bool allShown(const OfficialRadarSnapshot& radar);

// A fixed "now" (2026-01-01T00:00:00Z), so that a run does not depend on the clock.
inline constexpr Date now{1767225600};

// A private folder for the run, for parsers that read files; removed at exit.
const std::string& scratchFolder();

// Writes `contents` to the file `name` in the scratch folder and returns its path.
std::string writeScratchFile(const std::string& name, std::string_view contents);

}  // namespace meterly::fuzz
