#include <gtest/gtest.h>

#include <cmath>

#include "cli/DumpText.h"
#include "support/ScopedTimeZone.h"

namespace meterly {
namespace {

const Date kNow(1'740'823'200);  // 2025-03-01T10:00:00Z, 18:00 in UTC+8

class DumpTextTest : public ::testing::Test {
  test::ScopedTimeZone zone_{"CST-8"};
};

TEST_F(DumpTextTest, FailureSnapshotIsHeaderAndMessage) {
  ProviderSnapshot s{.kind = ProviderKind::codex,
                     .state = SnapshotState::error,
                     .message = ShownText::literal("x")};
  EXPECT_EQ(DumpText::snapshot(s, kNow), "== ChatGPT / Codex 订阅 [error] \n  ! x");

  ProviderSnapshot unconfigured{.kind = ProviderKind::anthropicAPI,
                                .headline = ShownText::literal("套餐：Team · a@b.c"),
                                .state = SnapshotState::notConfigured};
  EXPECT_EQ(DumpText::snapshot(unconfigured, kNow), "== Anthropic API（按量计费） [notConfigured] 套餐：Team · a@b.c");
}

TEST_F(DumpTextTest, FullSnapshotListsEveryItemInOrder) {
  ProviderSnapshot s{
      .kind = ProviderKind::claude,
      .headline = ShownText::literal("套餐：Max"),
      .expiries = {{.label = ShownText::literal("会员到期"),
                    .date = kNow + 8 * 86'400,
                    .kind = ExpiryKind::membership},
                   {.label = ShownText::literal("令牌"),
                    .date = kNow + 2 * 3'600,
                    .kind = ExpiryKind::token}},
      .windows = {{.title = ShownText::literal("每周"),
                   .usedPercent = 42.3,
                   .resetsAt = kNow + 90 * 60},
                  {.title = ShownText::literal("5 小时窗口"),
                   .usedPercent = 100,
                   .note = ShownText::literal("已达上限")}},
      .metrics = {{.label = ShownText::literal("余额"), .value = ShownText::literal("12")},
                  {.label = ShownText::literal("今日 Token"),
                   .value = ShownText::literal("1.3K"),
                   .detail = ShownText::literal("输入 1.3K")}},
      .state = SnapshotState::ok,
      .message = ShownText::literal("额度获取失败：超时"),
      .limitReached = true,
      .membershipExpired = true,
      .planType = ShownText::literal("max"),
      .todayTokens = TokenTally{.input = 1260},
      .accountNotes = {{.label = ShownText::literal("账号"), .value = ShownText::literal("a@b.c")},
                       {.label = ShownText::literal("组织"),
                        .value = ShownText::literal("Acme"),
                        .detail = ShownText::literal("owner")}},
  };
  EXPECT_EQ(DumpText::snapshot(s, kNow),
            "== Claude 订阅（Claude Code） [ok] 套餐：Max\n"
            "  ! 额度获取失败：超时\n"
            "  [状态] 会员已到期\n"
            "  [状态] 额度已用完\n"
            "  [到期] 会员到期: 2025/03/09（剩 8 天）\n"
            "  [到期] 令牌: 今天 20:00（剩 2 小时）\n"
            "  每周: 42.3% 已用  (1小时30分后重置 · 19:30) \n"
            "  5 小时窗口: 100.0% 已用  (-) 已达上限\n"
            "  余额: 12 \n"
            "  今日 Token: 1.3K 输入 1.3K\n"
            "  [账号] 账号: a@b.c \n"
            "  [账号] 组织: Acme owner");
}

// A value no one could mean prints as a missing one does ("-"), never as a run of digits; values
// a little outside the usual range (an overrun) still print.
TEST_F(DumpTextTest, ValuesNoOneCouldMeanPrintAsMissing) {
  constexpr double year = 365.25 * 86'400;
  struct Case {
    const char* name;
    double usedPercent;
    std::optional<Date> resetsAt;
    const char* line;
  };
  const Case cases[] = {
      {"ordinary", 42.25, std::nullopt, "  w: 42.2% 已用  (-) "},
      {"overrun", -3, std::nullopt, "  w: -3.0% 已用  (-) "},
      {"far overrun", 1000, kNow + 90 * 60, "  w: 1000.0% 已用  (1小时30分后重置 · 19:30) "},
      {"percentage 1e308", 1e308, std::nullopt, "  w: -% 已用  (-) "},
      {"beyond 1000", 1000.5, std::nullopt, "  w: -% 已用  (-) "},
      {"beyond -1000", -1001, std::nullopt, "  w: -% 已用  (-) "},
      {"not a number", std::nan(""), std::nullopt, "  w: -% 已用  (-) "},
      {"infinite", HUGE_VAL, std::nullopt, "  w: -% 已用  (-) "},
      {"minus infinite", -HUGE_VAL, std::nullopt, "  w: -% 已用  (-) "},
      {"budget of 1e-300", 12.5 / 1e-300 * 100, std::nullopt, "  w: -% 已用  (-) "},
      {"reset 1e308 s away", 10, kNow + 1e308, "  w: 10.0% 已用  (-) "},
      {"reset six years away", 10, kNow + 6 * year, "  w: 10.0% 已用  (-) "},
      {"reset long past", 10, kNow - 6 * year, "  w: 10.0% 已用  (-) "},
      {"reset not a number", 10, Date(std::nan("")), "  w: 10.0% 已用  (-) "},
  };
  for (const Case& c : cases) {
    ProviderSnapshot s{.kind = ProviderKind::antigravity,
                       .windows = {{.title = ShownText::literal("w"), .usedPercent = c.usedPercent,
                                    .resetsAt = c.resetsAt}}};
    const std::string text = DumpText::snapshot(s, kNow);
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.line) << c.name;
  }

  for (const Date date : {kNow + 1e308, kNow - 1e308, kNow + 6 * year, Date(std::nan(""))}) {
    ProviderSnapshot s{.kind = ProviderKind::codex,
                       .expiries = {{.label = ShownText::literal("套餐到期"), .date = date}}};
    EXPECT_EQ(DumpText::snapshot(s, kNow), "== ChatGPT / Codex 订阅 [ok] \n  [到期] 套餐到期: -（-）")
        << date.seconds;
  }
  // Within a few years an expiry is still shown.
  ProviderSnapshot yearly{.kind = ProviderKind::codex,
                          .expiries = {{.label = ShownText::literal("套餐到期"), .date = kNow + 4 * 365 * 86'400.0}}};
  EXPECT_EQ(DumpText::snapshot(yearly, kNow),
            "== ChatGPT / Codex 订阅 [ok] \n  [到期] 套餐到期: 2029/02/28（剩 1460 天）");
}

TEST_F(DumpTextTest, RadarTextShowsPresentItemsOnly) {
  OfficialRadarSnapshot bare{.vendor = Vendor::antigravity,
                             .verdict = ShownText::literal("暂无预测")};
  EXPECT_EQ(DumpText::radar(bare), "== [官方重置雷达] Antigravity: 暂无预测");

  OfficialRadarSnapshot full{
      .vendor = Vendor::gpt,
      .verdict = ShownText::literal("近期可能重置"),
      .level = RadarLevel::high,
      .probShortLabel = ShownText::literal("12 小时内"),
      .probShortPercent = 30,
      .prob24hPercent = 62.5,
      .prob48hPercent = 80.6,
      .lastResetAt = Date(1'767'601'800),  // 2026-01-05T08:30:00Z
      .nextEstimatedAt = Date(1'767'700'000),
      .signalNote = ShownText::literal("官方已确认"),
      .sourceName = ShownText::literal("预测站"),
      .sourceURL = "https://example.invalid/",
      .serviceStatus = OfficialServiceStatus{.indicator = ShownText::literal("minor"),
                                             .summary = ShownText::literal("轻微异常"),
                                             .incidentTitle = ShownText::literal("API 延迟升高"),
                                             .degradedComponents = {ShownText::literal("API")}},
      .errorMessage = ShownText::literal("备用源超时"),
  };
  EXPECT_EQ(DumpText::radar(full),
            "== [官方重置雷达] GPT: 近期可能重置\n"
            "  24h 重置概率: 62%\n"
            "  48h 重置概率: 81%\n"
            "  上次官方重置: 2026-01-05T08:30:00Z\n"
            "  信号: 官方已确认\n"
            "  官方服务: [minor] 轻微异常 API 延迟升高\n"
            "  来源: 预测站\n"
            "  ! 备用源超时");

  OfficialRadarSnapshot calm{
      .vendor = Vendor::claude,
      .verdict = ShownText::literal("v"),
      .serviceStatus = OfficialServiceStatus{.indicator = ShownText::literal("none"),
                                             .summary = ShownText::literal("全部系统正常")}};
  EXPECT_EQ(DumpText::radar(calm), "== [官方重置雷达] Claude: v\n  官方服务: [none] 全部系统正常 ");

  OfficialRadarSnapshot hostile{.vendor = Vendor::gpt,
                                .verdict = ShownText::literal("v"),
                                .prob24hPercent = std::nan(""),
                                .prob48hPercent = 1e300,
                                .lastResetAt = Date(-HUGE_VAL)};
  // Probabilities no one could mean are left out, as missing ones are.
  EXPECT_EQ(DumpText::radar(hostile).find("重置概率"), std::string::npos);
}

}  // namespace
}  // namespace meterly
