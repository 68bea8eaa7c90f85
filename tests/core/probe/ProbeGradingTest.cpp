#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/probe/ProbeGrading.h"
#include "support/FixedClock.h"

namespace meterly {
namespace {

using namespace LiveIQProbe;

const Date kNow = test::utc("2025-03-14T12:00:00Z");

// p=7, q=3: the answer is 27.
IQChallenge challenge() {
  return generateChallenge({.a = 7, .b = 3, .mul = 2, .modA = 5, .pairIndex = 0});
}

struct Expected {
  LiveProbeStatus status;
  std::string headline;
  std::string detail;
  std::optional<std::string> advice;
};

const std::string kSlowAdvice = "推理准确度正常；如体感卡顿可换低延迟代理节点。";
const std::string kFastAdvice = "请立刻核对推理深度、是否被中转站替换小模型，或更换节点重测。";
const std::string kFailedAdvice =
    "可再点击重测一次确认是否偶发波动；若连续算错建议排查节点/中转/模型配置。";

TEST(ProbeGradingTest, Rules) {
  struct Case {
    const char* name;
    ParsedProbeOutput parsed;
    std::int64_t wallMs;
    Expected expected;
  };
  const Case cases[] = {
      {"passed with thinking",
       {"ANSWER=27", std::nullopt, 512, 40, 8124},
       99999,
       {LiveProbeStatus::passed, "试金石通过 · 推理在线",
        "动态随机 4 步推理一次算对（27），耗时 8.1s · 思考 512 tok。", std::nullopt}},
      {"passed not strict",
       {"ANSWER=27\nsure", std::nullopt, 512, std::nullopt, 8124},
       0,
       {LiveProbeStatus::passed, "试金石通过 · 推理在线",
        "动态随机 4 步推理一次算对（27），耗时 8.1s · 思考 512 tok（未严格按单行格式回复）。",
        std::nullopt}},
      {"passed on the wall clock with a model, even an empty one",
       {"ANSWER=27", ShownText::literal(""), std::nullopt, 3},
       24999,
       {LiveProbeStatus::passed, "试金石通过 · 推理在线",
        "动态随机 4 步推理一次算对（27），耗时 25.0s · 返回模型 ``。", std::nullopt}},
      {"slow at exactly 25 s, no format note",
       {"the answer: 27", ShownText::literal("opus"), 9, 1, 25000},
       0,
       {LiveProbeStatus::slow, "试金石答对但偏慢",
        "一次算对（27），但耗时 25.0s · 思考 9 tok · 返回模型 `opus`，网络或服务端负载偏高。",
        kSlowAdvice}},
      {"wrong and fast",
       {"ANSWER=28"},
       2499,
       {LiveProbeStatus::suspiciousFastFail, "实锤翻车！疑似低推理/偷换小模型",
        "期望 27，实答 28；且仅用 2.5s，呈现典型“跳过思考急答”特征。", kFastAdvice}},
      {"wrong at 2.5 s is not fast",
       {"ANSWER=28"},
       2500,
       {LiveProbeStatus::failed, "试金石算错 · 推理状态异常", "期望 27，实答 28（耗时 2.5s）。",
        kFailedAdvice}},
      {"wrong and slow but no thinking at all",
       {"ANSWER=28", ShownText::literal("mini"), 0, std::nullopt, 30000},
       0,
       {LiveProbeStatus::suspiciousFastFail, "实锤翻车！疑似低推理/偷换小模型",
        "期望 27，实答 28；且仅用 30.0s · 思考 0 tok · 返回模型 "
        "`mini`，呈现典型“跳过思考急答”特征。",
        kFastAdvice}},
      {"wrong in 1 ms is fast",
       {"-3"},
       1,
       {LiveProbeStatus::suspiciousFastFail, "实锤翻车！疑似低推理/偷换小模型",
        "期望 27，实答 -3；且仅用 0.0s，呈现典型“跳过思考急答”特征。", kFastAdvice}},
      {"wrong with a reported duration of 0 is not fast",
       {"ANSWER=1", std::nullopt, std::nullopt, std::nullopt, 0},
       1000,
       {LiveProbeStatus::failed, "试金石算错 · 推理状态异常", "期望 27，实答 1（耗时 0.0s）。",
        kFailedAdvice}},
      {"no number",
       {"I refuse."},
       40000,
       {LiveProbeStatus::failed, "试金石算错 · 推理状态异常",
        "期望 27，未输出有效数字（原文：I refuse.）（耗时 40.0s）。", kFailedAdvice}},
      {"empty reply",
       {"  "},
       3000,
       {LiveProbeStatus::failed, "试金石算错 · 推理状态异常",
        "期望 27，未输出有效数字（原文：空）（耗时 3.0s）。", kFailedAdvice}},
  };
  for (const Case& c : cases) {
    const LiveProbeResult r =
        judgeProbe(Vendor::claude, "claude", challenge(), c.parsed, c.wallMs, kNow);
    EXPECT_EQ(r.status, c.expected.status) << c.name;
    EXPECT_EQ(r.headline, c.expected.headline) << c.name;
    EXPECT_EQ(r.detail, c.expected.detail) << c.name;
    EXPECT_EQ(r.advice, c.expected.advice) << c.name;
  }
}

TEST(ProbeGradingTest, ResultCarriesTheRunsFacts) {
  const std::string longReply = "Let me think. " + std::string(100, 'a') + " ANSWER=27";
  const LiveProbeResult r = judgeProbe(Vendor::gpt, "codex", challenge(),
                                       {longReply, ShownText::literal("gpt-5"), 64, 120, std::nullopt}, 4321, kNow);
  EXPECT_EQ(r.vendor, Vendor::gpt);
  EXPECT_EQ(r.cliName, "codex");
  EXPECT_EQ(r.challengeSummary, "p=7, q=3 → 4 步分支状态追踪");
  EXPECT_EQ(r.expectedAnswer, 27);
  EXPECT_EQ(r.actualAnswer, 27);
  EXPECT_FALSE(r.strictFormat);
  EXPECT_EQ(r.rawExcerpt, "Let me think. " + std::string(76, 'a'));
  EXPECT_EQ(r.elapsedMs, 4321);
  EXPECT_EQ(r.reportedModel, "gpt-5");
  EXPECT_EQ(r.thinkingTokens, 64);
  EXPECT_EQ(r.outputTokens, 120);
  EXPECT_EQ(r.testedAt, kNow);

  // The excerpt counts characters as people see them.
  std::string reply;
  for (int i = 0; i < 20; ++i) reply += "答案是二十七";  // 120 characters
  EXPECT_EQ(judgeProbe(Vendor::gpt, "codex", challenge(), {reply}, 0, kNow).rawExcerpt,
            reply.substr(0, 90 * 3));
}

TEST(ProbeGradingTest, KeyLikeStringsInTheReplyAreMasked) {
  const LiveProbeResult r =
      judgeProbe(Vendor::claude, "claude", challenge(),
                 {"Error: invalid x-api-key: sk-ant-api03-AbCdEfGh1234 for Bearer eyJhbGciOi",
                  ShownText::literal("sk-proj-abcdefgh")},
                 100, kNow);
  EXPECT_EQ(r.rawExcerpt, "Error: invalid x-api-key: *** for Bearer ***");
  EXPECT_EQ(r.reportedModel, "sk-***");
  EXPECT_EQ(r.actualAnswer, std::nullopt);  // no digits taken out of a key
  EXPECT_EQ(r.detail.find("AbCdEf"), std::string::npos);
  EXPECT_EQ(r.detail.find("abcdefgh"), std::string::npos);
}

TEST(ProbeGradingTest, ResultsOfRunsThatCouldNotBeGraded) {
  const std::string installAdvice = "该项为可选主动探测，不影响上方 0 Token 体检结论。";
  struct Case {
    Vendor vendor;
    std::string headline;
    std::string detail;
  };
  const Case missing[] = {
      {Vendor::gpt, "未检测到 codex CLI",
       "未在本机找到 `codex` CLI，安装并登录 Codex CLI 后即可运行主动试金石。"},
      {Vendor::claude, "未检测到 claude CLI",
       "未在本机找到 `claude` CLI，安装并登录 Claude Code 后即可运行主动试金石。"},
      {Vendor::antigravity, "未检测到 agy CLI",
       "未在本机找到 `agy` CLI（请安装 Antigravity 官方命令行工具 agy，放到 ~/.local/bin 或 PATH "
       "中的目录）。"},
  };
  for (const Case& c : missing) {
    const LiveProbeResult r = notInstalledResult(c.vendor, challenge(), kNow);
    EXPECT_EQ(r.status, LiveProbeStatus::notInstalled);
    EXPECT_EQ(r.headline, c.headline);
    EXPECT_EQ(r.detail, c.detail);
    EXPECT_EQ(r.advice, installAdvice);
    EXPECT_EQ(r.elapsedMs, 0);
    EXPECT_EQ(r.actualAnswer, std::nullopt);
    EXPECT_EQ(r.rawExcerpt, "");
    EXPECT_EQ(r.expectedAnswer, 27);
    EXPECT_EQ(r.testedAt, kNow);
  }
  EXPECT_EQ(notInstalledResult(Vendor::claude, challenge(), kNow).exportBlock(),
            "【防傻试金石（手动主动探针）】\n"
            "- \u2139\uFE0F 未检测到 claude CLI（耗时 0.0s）\n"
            "  题目：p=7, q=3 → 4 步分支状态追踪 → 期望 27，实答 未解析\n"
            "  结论：未在本机找到 `claude` CLI，安装并登录 Claude Code 后即可运行主动试金石。\n"
            "  建议：" +
                installAdvice);

  const LiveProbeResult launch = launchFailureResult(Vendor::antigravity, challenge(), kNow);
  EXPECT_EQ(launch.status, LiveProbeStatus::error);
  EXPECT_EQ(launch.headline, "试金石调用失败");
  EXPECT_EQ(launch.detail, "无法启动 agy 进程。");
  EXPECT_EQ(launch.advice, "请先在终端确认 `agy` 已正常登录且网络通畅后再试。");
  EXPECT_EQ(launch.elapsedMs, 0);

  struct ExitCase {
    const char* name;
    std::string errorOutput;
    std::string detail;
  };
  const ExitCase exits[] = {
      {"one line", "\n  Error: not logged in. Run `codex login`.\n",
       "Error: not logged in. Run `codex login`."},
      {"nothing", " \n", "codex 退出码 1（可能未登录、网络超时或额度耗尽）。"},
      {"key masked before the cut", std::string(170, '.') + " sk-abcdefghijklmnop",
       std::string(170, '.') + " sk-***"},
      {"token value masked", "request failed: access_token=abc.def.ghi; retry",
       "request failed: access_token=***; retry"},
      {"cut at 180 characters", std::string(100, 'e') + std::string(100, 'f'),
       std::string(100, 'e') + std::string(80, 'f')},
  };
  for (const ExitCase& c : exits) {
    const LiveProbeResult r =
        exitFailureResult(Vendor::gpt, challenge(), 1, c.errorOutput, 1234, kNow);
    EXPECT_EQ(r.status, LiveProbeStatus::error) << c.name;
    EXPECT_EQ(r.headline, "试金石调用失败") << c.name;
    EXPECT_EQ(r.detail, c.detail) << c.name;
    EXPECT_EQ(r.advice, "请先在终端确认 `codex` 已正常登录且网络通畅后再试。") << c.name;
    EXPECT_EQ(r.elapsedMs, 1234) << c.name;
  }
}

}  // namespace
}  // namespace meterly
