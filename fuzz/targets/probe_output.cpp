// The live probe: the standard output of the three command-line assistants, the answer found in a
// reply, the grading of every parsed reply and the result of a tool that failed with this error
// output.
#include "FuzzSupport.h"
#include "core/probe/IQChallenge.h"
#include "core/probe/ParsedProbeOutput.h"
#include "core/probe/ProbeGrading.h"

using namespace meterly;
using namespace meterly::LiveIQProbe;

namespace {

// p=7, q=3: the answer is 27.
const IQChallenge& challenge() {
  // The challenge is built once, on the first call, and kept in a function-local static, so every
  // run and every vendor is graded against the same expected answer.
  static const IQChallenge fixed =
      generateChallenge({.a = 7, .b = 3, .mul = 2, .modA = 5, .pairIndex = 0});
  return fixed;
}

void checkAnswer(const ExtractedAnswer& extracted) {
  // A strictly formatted reply must also have produced an answer; an answer without strict format
  // is allowed.
  FUZZ_CHECK(!extracted.strictFormat || extracted.answer);
}

// Grading never fails, always decides, and lets no key of the reply through.
void checkGrading(Vendor vendor, const ParsedProbeOutput& parsed) {
  // Each parsed reply is graded at two wall times, and every check below must hold for both.
  for (const std::int64_t wallMs : {1200, 30000}) {
    const LiveProbeResult result =
        judgeProbe(vendor, cliName(vendor), challenge(), parsed, wallMs, fuzz::now);
    const bool right = result.actualAnswer == challenge().expectedAnswer;
    // The status must agree with the answer: passed and slow only with the expected answer, the
    // two failure kinds only without it. Grading a parsed reply must never give notInstalled or
    // error.
    switch (result.status) {
      case LiveProbeStatus::passed:
      case LiveProbeStatus::slow:
        FUZZ_CHECK(right);
        break;
      case LiveProbeStatus::suspiciousFastFail:
      case LiveProbeStatus::failed:
        FUZZ_CHECK(!right);
        break;
      case LiveProbeStatus::notInstalled:
      case LiveProbeStatus::error:
        FUZZ_CHECK(false);
    }
    // Every status but passed carries advice, including slow.
    FUZZ_CHECK(result.advice.has_value() == (result.status != LiveProbeStatus::passed));
    // The elapsed time is the reply's own duration when it reports one, and the wall time passed
    // in otherwise.
    FUZZ_CHECK(result.elapsedMs == parsed.durationMs.value_or(wallMs));
    FUZZ_CHECK(!result.strictFormat || result.actualAnswer);
    FUZZ_CHECK(!result.headline.empty());
    FUZZ_CHECK(!fuzz::holdsKeyLikeString(result.rawExcerpt));
    FUZZ_CHECK(!fuzz::holdsKeyLikeString(result.detail));
    FUZZ_CHECK(!fuzz::holdsKeyLikeString(result.reportedModel.value_or(ShownText())));
    FUZZ_CHECK(fuzz::isShownIfPresent(result.reportedModel));
    FUZZ_CHECK(!fuzz::holdsKeyLikeString(result.exportBlock()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  // The same input is parsed as the output of each of the three assistants.
  for (const Vendor vendor : {Vendor::gpt, Vendor::claude, Vendor::antigravity}) {
    const ParsedProbeOutput parsed = parseOutput(vendor, input);
    if (parsed.durationMs) FUZZ_CHECK(*parsed.durationMs >= 0);
    checkAnswer(extractAnswer(parsed.responseText));
    checkGrading(vendor, parsed);

    // With exit code 1, a failed tool gives error whatever its output holds.
    const LiveProbeResult failed =
        exitFailureResult(vendor, challenge(), 1, input, 3000, fuzz::now);
    FUZZ_CHECK(failed.status == LiveProbeStatus::error);
    FUZZ_CHECK(!fuzz::holdsKeyLikeString(failed.detail));
  }
  // Each assistant's own parser must give exactly what the per-vendor dispatch gives.
  FUZZ_CHECK(parseCodexOutput(input) == parseOutput(Vendor::gpt, input));
  FUZZ_CHECK(parseClaudeOutput(input) == parseOutput(Vendor::claude, input));
  FUZZ_CHECK(parseAgyOutput(input) == parseOutput(Vendor::antigravity, input));
  // Raw input is searched for an answer too, not only a parsed reply's text.
  checkAnswer(extractAnswer(input));
  return 0;
}
