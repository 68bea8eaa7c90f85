#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/Date.h"
#include "core/model/ProviderKind.h"
#include "core/probe/IQChallenge.h"
#include "core/probe/LiveProbeResult.h"
#include "core/probe/ParsedProbeOutput.h"

namespace meterly::LiveIQProbe {

// The command each vendor's probe runs: "codex", "claude" or "agy".
std::string_view cliName(Vendor vendor);

// Grades one reply: right or wrong, how long it took (the tool's own duration wins over the wall
// clock) and whether it skipped thinking. Key-like strings in the reply and the model name are
// masked before they reach the result. Pure.
LiveProbeResult judgeProbe(Vendor vendor, std::string_view cliName, const IQChallenge& challenge,
                           const ParsedProbeOutput& parsed, std::int64_t wallElapsedMs, Date now);

// The results of a run that could not be graded.
// No such tool on this machine.
LiveProbeResult notInstalledResult(Vendor vendor, const IQChallenge& challenge, Date now);
// The tool could not be started.
LiveProbeResult launchFailureResult(Vendor vendor, const IQChallenge& challenge, Date now);
// The tool ended with a non-zero status and printed no answer; the detail is the start of its
// error output, masked, or the exit status when it printed none.
LiveProbeResult exitFailureResult(Vendor vendor, const IQChallenge& challenge, int exitStatus,
                                  std::string_view errorOutput, std::int64_t wallElapsedMs,
                                  Date now);
// The run broke off with an error of its own (`message`, masked and cut here like a tool's error
// output; "未知错误" when empty), before any challenge was graded.
LiveProbeResult brokenRunResult(Vendor vendor, std::string_view message, Date now);
// The tool was stopped at the time limit of `limitSeconds` and printed no answer; the detail says
// so, followed by the start of its error output, masked, when it printed any.
LiveProbeResult timeLimitResult(Vendor vendor, const IQChallenge& challenge, double limitSeconds,
                                std::string_view errorOutput, std::int64_t wallElapsedMs, Date now);

}  // namespace meterly::LiveIQProbe
