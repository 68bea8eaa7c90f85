#include <gtest/gtest.h>

#include <string>

#include "core/probe/LiveProbeResult.h"

namespace meterly {
namespace {

LiveProbeResult notInstalled() {
  LiveProbeResult r;
  r.vendor = Vendor::claude;
  r.status = LiveProbeStatus::notInstalled;
  r.cliName = "claude";
  r.challengeSummary = "(3+4)×5 mod 7";
  r.expectedAnswer = 0;
  r.headline = "未检测到 claude 命令行";
  r.detail = "没有找到工具。";
  r.advice = "安装后重试。";
  return r;
}

struct BlockCase {
  const char* name;
  LiveProbeResult result;
  std::string expected;
};

class ExportBlockTest : public testing::TestWithParam<BlockCase> {};

TEST_P(ExportBlockTest, RendersTheLines) { EXPECT_EQ(GetParam().result.exportBlock(), GetParam().expected); }

LiveProbeResult with(LiveProbeResult r, auto change) {
  change(r);
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportBlockTest,
    testing::Values(
        BlockCase{"notInstalled", notInstalled(),
                  "【防傻试金石（手动主动探针）】\n"
                  "- \u2139\uFE0F 未检测到 claude 命令行（耗时 0.0s）\n"
                  "  题目：(3+4)×5 mod 7 → 期望 0，实答 未解析\n"
                  "  结论：没有找到工具。\n"
                  "  建议：安装后重试。"},
        BlockCase{"passedShowsThinkingOnly",
                  with(notInstalled(),
                       [](LiveProbeResult& r) {
                         r.status = LiveProbeStatus::passed;
                         r.headline = "试金石通过 · 推理在线";
                         r.actualAnswer = 27;
                         r.expectedAnswer = 27;
                         r.elapsedMs = 8124;
                         r.reportedModel = ShownText::clean("opus");
                         r.thinkingTokens = 512;
                         r.outputTokens = 40;
                         r.advice.reset();
                       }),
                  "【防傻试金石（手动主动探针）】\n"
                  "- \u2705 试金石通过 · 推理在线（耗时 8.1s · 返回模型 opus · 思考 512 tok）\n"
                  "  题目：(3+4)×5 mod 7 → 期望 27，实答 27\n"
                  "  结论：没有找到工具。"},
        BlockCase{"outputTokensWhenNoThinkingEmptyModelAndAdviceLeftOut",
                  with(notInstalled(),
                       [](LiveProbeResult& r) {
                         r.status = LiveProbeStatus::slow;
                         r.headline = "h";
                         r.elapsedMs = 25050;
                         r.reportedModel = ShownText::clean("");
                         r.outputTokens = 9;
                         r.advice = "";
                       }),
                  "【防傻试金石（手动主动探针）】\n"
                  "- \u26A0\uFE0F h（耗时 25.1s · 输出 9 tok）\n"
                  "  题目：(3+4)×5 mod 7 → 期望 0，实答 未解析\n"
                  "  结论：没有找到工具。"},
        BlockCase{"failuresShareTheCross",
                  with(notInstalled(),
                       [](LiveProbeResult& r) {
                         r.status = LiveProbeStatus::suspiciousFastFail;
                         r.headline = "h";
                         r.actualAnswer = -3;
                       }),
                  "【防傻试金石（手动主动探针）】\n"
                  "- \u274C h（耗时 0.0s）\n"
                  "  题目：(3+4)×5 mod 7 → 期望 0，实答 -3\n"
                  "  结论：没有找到工具。\n"
                  "  建议：安装后重试。"}),
    [](const testing::TestParamInfo<BlockCase>& p) { return std::string(p.param.name); });

TEST(LiveProbeStatusTest, RawValuesRoundTripAndRejectOthers) {
  for (LiveProbeStatus status : allCases<LiveProbeStatus>()) {
    EXPECT_EQ(fromRawValue<LiveProbeStatus>(rawValue(status)), status);
  }
  EXPECT_EQ(fromRawValue<LiveProbeStatus>("Passed"), std::nullopt);
  EXPECT_EQ(fromRawValue<LiveProbeStatus>(""), std::nullopt);
}

}  // namespace
}  // namespace meterly
