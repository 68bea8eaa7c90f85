/*
 * Renders one graded probe as its text block in the diagnosis report. The block holds a heading, a
 * status line with a mark and the metrics, the challenge with the expected and actual answers, the
 * conclusion and, when present, the advice.
 */
#include "core/probe/LiveProbeResult.h"

#include <vector>

#include "core/util/Fmt.h"

namespace meterly {

namespace {

std::string_view markOf(LiveProbeStatus status) {
  // There is no default case, so a new status must be handled here. notInstalled and error leave
  // the switch and share the mark returned after it.
  switch (status) {
    case LiveProbeStatus::passed:
      return "\u2705";
    case LiveProbeStatus::slow:
      return "\u26A0\uFE0F";
    case LiveProbeStatus::suspiciousFastFail:
    case LiveProbeStatus::failed:
      return "\u274C";
    case LiveProbeStatus::notInstalled:
    case LiveProbeStatus::error:
      break;
  }
  return "\u2139\uFE0F";
}

// The separator goes only between parts, so an empty list gives an empty string and the text never
// ends with a separator.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

}  // namespace

std::string LiveProbeResult::exportBlock() const {
  // Elapsed milliseconds are divided by 1000 and shown with one decimal.
  std::vector<std::string> parts{"耗时 " + Fmt::fixed(static_cast<double>(elapsedMs) / 1000.0, 1) + "s"};
  // An empty model name is skipped, the same as an absent one.
  if (reportedModel && !reportedModel->empty()) parts.push_back("返回模型 " + *reportedModel);
  // A thinking-token count takes precedence; output tokens appear only when there is no thinking
  // count.
  if (thinkingTokens) {
    parts.push_back("思考 " + std::to_string(*thinkingTokens) + " tok");
  } else if (outputTokens) {
    parts.push_back("输出 " + std::to_string(*outputTokens) + " tok");
  }

  // Without a parsed answer, the challenge line shows a placeholder instead of a number.
  std::vector<std::string> lines{
      "【防傻试金石（手动主动探针）】",
      "- " + std::string(markOf(status)) + " " + headline + "（" + joined(parts, " · ") + "）",
      "  题目：" + challengeSummary + " → 期望 " + std::to_string(expectedAnswer) + "，实答 " +
          (actualAnswer ? std::to_string(*actualAnswer) : std::string("未解析")),
      "  结论：" + detail,
  };
  // An empty advice string adds no line, the same as absent advice.
  if (advice && !advice->empty()) lines.push_back("  建议：" + *advice);
  return joined(lines, "\n");
}

}  // namespace meterly
