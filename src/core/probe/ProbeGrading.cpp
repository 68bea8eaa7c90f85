/*
 * Turns one probe run into a LiveProbeResult for display: either a graded reply, or one of the
 * failure cases where no reply could be graded. judgeProbe cleans and masks the parsed reply,
 * extracts its integer answer and picks a duration. It then files the result as slow, passed,
 * suspiciousFastFail or failed, with headline, detail and advice texts. Every result starts from
 * baseResult, and the error paths also pass through failedRunResult before each sets its own
 * detail. Text that comes from the tool is cleaned and masked before it is cut to a grapheme
 * count, and that count bounds what a result shows.
 */
#include "core/probe/ProbeGrading.h"

#include <cmath>
#include <optional>

#include "base/OutsideText.h"
#include "base/Whitespace.h"
#include "core/model/VendorTable.h"
#include "core/util/Fmt.h"
#include "base/Graphemes.h"
#include "core/util/Secrets.h"

namespace meterly::LiveIQProbe {

namespace {

using Int = std::int64_t;

// Graphemes of the flattened reply kept in rawExcerpt and in a wrong answer's detail.
constexpr std::size_t kExcerptCharacters = 90;
// Graphemes of a tool's error output or a run's own message kept in a failure's detail.
constexpr std::size_t kErrorCharacters = 180;
// At or above this a right answer is slow.
constexpr Int kSlowMs = 25000;
// A wrong answer in 1 ms up to this is a fast fail.
constexpr Int kFastFailMs = 2499;

// Plain decimal text of a count or answer, e.g. -17 gives "-17".
std::string text(Int n) {
  return std::to_string(n);
}

// Milliseconds shown as seconds with one decimal and an "s", e.g. 25000 gives "25.0s".
std::string seconds(Int ms) {
  return Fmt::fixed(static_cast<double>(ms) / 1000.0, 1) + "s";
}

// The fields every result of a challenge shares.
LiveProbeResult baseResult(Vendor vendor, const IQChallenge& challenge, Date now) {
  LiveProbeResult result;
  result.vendor = vendor;
  // The vendor table's command name; judgeProbe replaces it with the command it was given.
  result.cliName = std::string(cliName(vendor));
  result.challengeSummary = challenge.summary;
  result.expectedAnswer = challenge.expectedAnswer;
  result.testedAt = now;
  return result;
}

// Advice shared by a launch failure and every failedRunResult; it names the command in backticks.
std::string failureAdvice(std::string_view cli) {
  return "请先在终端确认 `" + std::string(cli) + "` 已正常登录且网络通畅后再试。";
}

std::string notInstalledText(Vendor vendor) {
  switch (vendor) {
    case Vendor::gpt:
      return "未在本机找到 `codex` CLI，安装并登录 Codex CLI 后即可运行主动试金石。";
    case Vendor::claude:
      return "未在本机找到 `claude` CLI，安装并登录 Claude Code 后即可运行主动试金石。";
    case Vendor::antigravity:
      return "未在本机找到 `agy` CLI（请安装 Antigravity 官方命令行工具 agy，放到 ~/.local/bin 或 "
             "PATH 中的目录）。";
  }
  // Reached only for a Vendor value outside the three handled enumerators, which leaves the detail
  // empty.
  return {};
}

// The start of a failed tool's error output, masked before it is cut, so that no cut-short key
// survives at the end.
std::string errorExcerpt(std::string_view errorOutput) {
  // Masked before it is cut, so that no cut-short key survives at the end.
  return graphemePrefix(maskKeyLikeStrings(trimWhitespace(cleanOutsideText(errorOutput))),
                        kErrorCharacters);
}

// A run that ended without an answer to grade.
LiveProbeResult failedRunResult(Vendor vendor, const IQChallenge& challenge, Int wallElapsedMs,
                                Date now) {
  // No tool duration exists here, so the wall clock is the elapsed time; each caller fills in the
  // detail.
  LiveProbeResult result = baseResult(vendor, challenge, now);
  result.status = LiveProbeStatus::error;
  result.elapsedMs = wallElapsedMs;
  result.headline = "试金石调用失败";
  result.advice = failureAdvice(result.cliName);
  return result;
}

}  // namespace

// Looks the command up in the vendor table.
std::string_view cliName(Vendor vendor) { return vendorInfo(vendor).cliName; }

LiveProbeResult judgeProbe(Vendor vendor, std::string_view cli, const IQChallenge& challenge,
                           const ParsedProbeOutput& parsed, Int wallElapsedMs, Date now) {
  // The reply keeps its lines (grading counts them); its excerpt is shown on one line.
  const std::string reply = maskKeyLikeStrings(cleanOutsideLines(parsed.responseText));
  // The reported model is masked and made shown text again; when the parser found no model, no
  // model note appears.
  const std::optional<ShownText> model =
      parsed.reportedModel
          ? std::optional(ShownText::clean(maskKeyLikeStrings(parsed.reportedModel->view())))
          : std::nullopt;

  // The answer is read from the reply with its lines kept, because the strict format needs exactly
  // one line.
  const ExtractedAnswer extracted = extractAnswer(reply);
  // The excerpt is flattened onto one line, trimmed and cut to 90 graphemes.
  const std::string excerpt =
      graphemePrefix(trimWhitespace(cleanOutsideText(reply)), kExcerptCharacters);
  // The tool's own duration wins; the wall clock counts only when the parser reported none.
  const Int elapsed = parsed.durationMs.value_or(wallElapsedMs);
  const std::string timeText = seconds(elapsed);
  const std::string modelNote = model ? " · 返回模型 `" + *model + "`" : "";
  const std::string thinkNote =
      parsed.thinkingTokens ? " · 思考 " + text(*parsed.thinkingTokens) + " tok" : "";

  LiveProbeResult result = baseResult(vendor, challenge, now);
  result.cliName = std::string(cli);
  result.actualAnswer = extracted.answer;
  result.strictFormat = extracted.strictFormat;
  result.rawExcerpt = excerpt;
  result.elapsedMs = elapsed;
  result.reportedModel = model;
  result.thinkingTokens = parsed.thinkingTokens;
  result.outputTokens = parsed.outputTokens;

  const bool correct = extracted.answer && *extracted.answer == challenge.expectedAnswer;
  // Slowness is checked first, so 25000 ms or more makes a right answer slow and 24999 ms leaves
  // it passed.
  if (correct && elapsed >= kSlowMs) {
    result.status = LiveProbeStatus::slow;
    result.headline = "试金石答对但偏慢";
    result.detail = "一次算对（" + text(*extracted.answer) + "），但耗时 " + timeText + thinkNote +
                    modelNote + "，网络或服务端负载偏高。";
    result.advice = "推理准确度正常；如体感卡顿可换低延迟代理节点。";
  } else if (correct) {
    result.status = LiveProbeStatus::passed;
    result.headline = "试金石通过 · 推理在线";
    result.detail = "动态随机 4 步推理一次算对（" + text(*extracted.answer) + "），耗时 " +
                    timeText + thinkNote + modelNote +
                    (extracted.strictFormat ? "" : "（未严格按单行格式回复）") + "。";
  } else {
    // Without a number, the note quotes the excerpt, or an "empty" word when the excerpt is empty
    // too.
    const std::string actualNote =
        extracted.answer
            ? "实答 " + text(*extracted.answer)
            : "未输出有效数字（原文：" + (excerpt.empty() ? std::string("空") : excerpt) + "）";
    // A wrong answer is fast at 1 to 2499 ms, or at any time when the tool reported exactly 0
    // thinking tokens; 0 ms alone is not fast, and 2500 ms is not fast.
    const bool fast = (elapsed >= 1 && elapsed <= kFastFailMs) ||
                      (parsed.thinkingTokens && *parsed.thinkingTokens == 0);
    if (fast) {
      result.status = LiveProbeStatus::suspiciousFastFail;
      result.headline = "实锤翻车！疑似低推理/偷换小模型";
      result.detail = "期望 " + text(challenge.expectedAnswer) + "，" + actualNote + "；且仅用 " +
                      timeText + thinkNote + modelNote + "，呈现典型“跳过思考急答”特征。";
      result.advice = "请立刻核对推理深度、是否被中转站替换小模型，或更换节点重测。";
    } else {
      result.status = LiveProbeStatus::failed;
      result.headline = "试金石算错 · 推理状态异常";
      result.detail = "期望 " + text(challenge.expectedAnswer) + "，" + actualNote + "（耗时 " +
                      timeText + thinkNote + modelNote + "）。";
      result.advice = "可再点击重测一次确认是否偶发波动；若连续算错建议排查节点/中转/模型配置。";
    }
  }
  return result;
}

LiveProbeResult notInstalledResult(Vendor vendor, const IQChallenge& challenge, Date now) {
  // Nothing ran, so elapsedMs keeps its default.
  LiveProbeResult result = baseResult(vendor, challenge, now);
  result.status = LiveProbeStatus::notInstalled;
  result.headline = "未检测到 " + result.cliName + " CLI";
  result.detail = notInstalledText(vendor);
  result.advice = "该项为可选主动探测，不影响上方 0 Token 体检结论。";
  return result;
}

LiveProbeResult launchFailureResult(Vendor vendor, const IQChallenge& challenge, Date now) {
  // The process never started, so no elapsed time or error output is available.
  LiveProbeResult result = baseResult(vendor, challenge, now);
  result.status = LiveProbeStatus::error;
  result.headline = "试金石调用失败";
  result.detail = "无法启动 " + result.cliName + " 进程。";
  result.advice = failureAdvice(result.cliName);
  return result;
}

LiveProbeResult exitFailureResult(Vendor vendor, const IQChallenge& challenge, int exitStatus,
                                  std::string_view errorOutput, Int wallElapsedMs, Date now) {
  LiveProbeResult result = failedRunResult(vendor, challenge, wallElapsedMs, now);
  const std::string message = errorExcerpt(errorOutput);
  // An exit that left no usable error text falls back to naming the exit status.
  result.detail = message.empty() ? result.cliName + " 退出码 " + std::to_string(exitStatus) +
                                        "（可能未登录、网络超时或额度耗尽）。"
                                  : message;
  return result;
}

LiveProbeResult timeLimitResult(Vendor vendor, const IQChallenge& challenge, double limitSeconds,
                                std::string_view errorOutput, Int wallElapsedMs, Date now) {
  LiveProbeResult result = failedRunResult(vendor, challenge, wallElapsedMs, now);
  // A whole limit is shown without decimals, e.g. 120.0 gives "120" and 7.5 gives "7.5".
  const double whole = std::round(limitSeconds);
  const std::string limit =
      whole == limitSeconds ? Fmt::fixed(whole, 0) : Fmt::fixed(limitSeconds, 1);
  // The error excerpt is appended directly and adds nothing when the tool printed no error.
  result.detail = result.cliName + " 超时（" + limit + " 秒内未完成，已停止）。" +
                  errorExcerpt(errorOutput);
  return result;
}

LiveProbeResult brokenRunResult(Vendor vendor, std::string_view message, Date now) {
  // No challenge was graded, so a default IQChallenge and 0 ms fill the shared fields.
  LiveProbeResult result = failedRunResult(vendor, IQChallenge{}, 0, now);
  const std::string excerpt = errorExcerpt(message);
  result.detail = excerpt.empty() ? "未知错误" : excerpt;
  return result;
}

}  // namespace meterly::LiveIQProbe
