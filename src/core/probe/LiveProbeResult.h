#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/ShownText.h"
#include "core/model/Date.h"
#include "core/model/ProviderKind.h"
#include "core/model/RawEnum.h"

namespace meterly {

// How one live probe run was graded.
enum class LiveProbeStatus { passed, slow, suspiciousFastFail, failed, notInstalled, error };

template <>
struct EnumTraits<LiveProbeStatus> {
  static constexpr std::array cases{LiveProbeStatus::passed,      LiveProbeStatus::slow,
                                    LiveProbeStatus::suspiciousFastFail, LiveProbeStatus::failed,
                                    LiveProbeStatus::notInstalled, LiveProbeStatus::error};
  static constexpr auto names = std::to_array<std::string_view>({
      "passed", "slow", "suspiciousFastFail", "failed", "notInstalled", "error"});
};
static_assert(enumTraitsAgree<LiveProbeStatus>(),
              "LiveProbeResult.h: EnumTraits<LiveProbeStatus> needs one case and one name per "
              "enumerator, in declaration order");

// One graded run of a vendor's command-line assistant on an arithmetic challenge.
struct LiveProbeResult {
  Vendor vendor = Vendor::gpt;
  LiveProbeStatus status = LiveProbeStatus::error;
  std::string cliName;           // "codex", "claude" or "agy"
  std::string challengeSummary;  // the challenge as people read it
  std::int64_t expectedAnswer = 0;
  std::optional<std::int64_t> actualAnswer;
  bool strictFormat = false;  // answered on one short ANSWER= line
  std::string rawExcerpt;     // the start of the reply
  std::int64_t elapsedMs = 0;
  std::optional<ShownText> reportedModel;
  std::optional<std::int64_t> thinkingTokens;
  std::optional<std::int64_t> outputTokens;
  std::string headline;
  std::string detail;
  std::optional<std::string> advice;  // absent for a pass
  Date testedAt;

  bool operator==(const LiveProbeResult&) const = default;

  // The result as the plain-text block of the diagnosis report: lines joined by a line feed,
  // none at the end.
  std::string exportBlock() const;
};

}  // namespace meterly
