// Draws the main page of every vendor in both appearances with the fixtures a person would want
// to look at, into PNG files under the build folder (test-output/panel/).
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "app/views/VendorMainPage.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/Surface.h"
#include "core/alerts/UsageAlertEngine.h"
#include "support/ScopedTimeZone.h"
#include "support/ShownList.h"

namespace meterly::test {
namespace {

// Each scenario changes the fixtures built by snapshotsFor and radarFor; name gives its part of
// the PNG file name.
enum class Scenario { full, errors, notConfigured, exhausted, expired, longFigures };

const char* name(Scenario s) {
  switch (s) {
    case Scenario::full: return "full";
    case Scenario::errors: return "errors";
    case Scenario::notConfigured: return "not-configured";
    case Scenario::exhausted: return "exhausted";
    case Scenario::expired: return "expired";
    case Scenario::longFigures: return "long-figures";
  }
  // Reached only for a value outside the six enumerators, which would give a file name with an
  // empty middle part.
  return "";
}

// Builds the radar card's data. The errors scenario returns early with only a verdict, level and
// error and no service status. Antigravity keeps the info level with no probabilities or source.
// Every other vendor gets the medium level and a full forecast.
OfficialRadarSnapshot radarFor(Vendor vendor, Scenario scenario, Date now) {
  OfficialRadarSnapshot radar;
  radar.vendor = vendor;
  radar.updatedAt = now;
  if (scenario == Scenario::errors) {
    radar.verdict = ShownText::literal("暂无数据");
    radar.level = RadarLevel::info;
    radar.errorMessage = ShownText::literal("重置雷达查询失败：HTTP 502");
    return radar;
  }
  radar.verdict =
      ShownText::clean(vendor == Vendor::antigravity ? "暂无官方重置信号" : "24h 内可能重置");
  radar.level = vendor == Vendor::antigravity ? RadarLevel::info : RadarLevel::medium;
  if (vendor != Vendor::antigravity) {
    radar.probShortLabel = ShownText::literal("6 小时内官方重置概率");
    radar.probShortPercent = 18;
    radar.prob24hPercent = 46.5;
    radar.prob48hPercent = 74;
    // Three days and two hours back, and twenty hours ahead, so the card shows one past and one
    // future time relative to now.
    radar.lastResetAt = now - 3 * kDay - 2 * kHour;
    radar.nextEstimatedAt = now + 20 * kHour;
    radar.sourceName = ShownText::literal("reset-watch");
    radar.sourceURL = "https://reset-watch.example/forecast";
  }
  radar.signalNote = ShownText::literal("依据社区报告与官方公告综合判断，仅供参考。");
  OfficialServiceStatus status;
  // Only the exhausted scenario puts the service status at "minor" with an incident and two
  // degraded components. The other scenarios show it as all normal.
  status.indicator = ShownText::clean(scenario == Scenario::exhausted ? "minor" : "none");
  status.summary = ShownText::clean(scenario == Scenario::exhausted ? "轻微异常" : "全部系统正常");
  if (scenario == Scenario::exhausted) {
    status.incidentTitle = ShownText::literal("Elevated error rates on Codex");
    status.degradedComponents = test::shownList({"Codex", "API"});
  }
  status.pageURL = "https://status.example.com";
  radar.serviceStatus = status;
  return radar;
}

// Starts every kind of the vendor from its full fixture, then bends it to the scenario. The result
// is keyed by kind, so one vendor's page gets one snapshot per source.
std::map<ProviderKind, ProviderSnapshot> snapshotsFor(Vendor vendor, Scenario scenario, Date now) {
  std::map<ProviderKind, ProviderSnapshot> out;
  for (ProviderKind kind : kinds(vendor)) {
    ProviderSnapshot s = fullSnapshot(kind, now);
    switch (scenario) {
      case Scenario::full: break;
      case Scenario::errors:
        // Every source fails with the same 401 message, except codex: its full local figures stay,
        // and only a message is added.
        s = failed(kind, SnapshotState::error, "请求失败：HTTP 401 未授权（登录已过期，请重新登录）", now);
        if (kind == ProviderKind::codex) {
          // Local figures survive an online failure.
          s = fullCodex(now);
          s.message = ShownText::literal("额度获取失败：网络超时");
        }
        break;
      case Scenario::notConfigured:
        s = failed(kind, SnapshotState::notConfigured,
                   kind == ProviderKind::anthropicAPI ? "未填写 Admin API Key"
                                                      : "未找到登录信息，请先在终端登录该工具",
                   now);
        break;
      case Scenario::exhausted:
        // Every window is set to fully used, then the last is put back to 93, so for windows [5h,
        // week] the page shows 100 and 93. A snapshot without windows is only marked as limit
        // reached.
        for (QuotaWindow& w : s.windows) w.usedPercent = 100;
        if (!s.windows.empty()) s.windows.back().usedPercent = 93;
        s.limitReached = true;
        break;
      case Scenario::expired:
        // Membership ended two days before now and the token ends thirty minutes after it, so one
        // expiry is past and one is imminent. Only codex has its plan forced to "free".
        s.expiries = {expiry("会员到期", now - 2 * kDay, ExpiryKind::membership),
                      expiry("登录令牌", now + 30 * kMinute, ExpiryKind::token)};
        s.membershipExpired = true;
        s.planType = ShownText::clean(
            kind == ProviderKind::codex ? std::optional<std::string>("free") : s.planType);
        break;
      case Scenario::longFigures:
        // A heavy user's figures: billions of tokens, costs in the thousands.
        if (s.todayTokens) {
          s.todayTokens = tally(312'000'000, 4'100'000, 2'100'000'000, 40'000'000, 12'345);
          s.todayEstimatedCostUSD = 1234.56;
          s.periodTokensLabel = ShownText::literal("近 7 天");
          s.periodTokens = kind == ProviderKind::claude ? tally(40'000'000, 2'000'000, 880'000'000, 18'230'000, 90'000)
                                                        : tally(890'000'000, 12'000'000, 3'900'000'000, 88'000'000, 99'000);
        }
        if (s.monthCostUSD) s.monthCostUSD = 12345.67;
        for (Metric& m : s.metrics) {
          // Credit metrics get a long grouped figure as text, so the cut-figure check covers text
          // values too.
          if (m.isCredits) m.value = ShownText::literal("123,456.78");
        }
        break;
    }
    out[kind] = s;
  }
  return out;
}

// The main page in the panel's frame: 312 wide with a 12 px inset on the panel's background.
std::unique_ptr<QWidget> framedPage(Vendor vendor, Scenario scenario, bool dark, Date now) {
  Theme theme;
  theme.isDark = dark;
  // The frame owns the layout and, through it, the page, so returning the frame keeps the whole
  // page alive until the caller drops it.
  auto frame = std::make_unique<Surface>(SurfaceLook{theme.panelBg(), Qt::transparent, 0, 0});
  auto* layout = new QVBoxLayout(frame.get());
  layout->setContentsMargins(12, 12, 12, 12);

  MainPageInput input;
  input.snapshots = snapshotsFor(vendor, scenario, now);
  // The predicate treats every kind as enabled, so the plan places a card for every snapshot built
  // above.
  input.plan = MainPagePlan::make(vendor, [](ProviderKind) { return true; }, input.snapshots, true);
  input.radar = radarFor(vendor, scenario, now);
  input.theme = theme;
  for (const auto& [kind, snapshot] : input.snapshots) {
    // Alerts are worked out with the theme's alert settings at the same now as the snapshots. This
    // is what lets the exhausted and expired scenarios draw their alert styling.
    input.activeAlerts[kind] = UsageAlertEngine::evaluateActiveAlerts(snapshot, theme.alertConfig, now);
  }
  input.creditsURL = "https://shop.example/credits.html";
  input.renewURL = "https://shop.example/";
  layout->addWidget(new VendorMainPage(input));
  frame->setFixedWidth(312);
  frame->adjustSize();
  // The height comes from heightForWidth(312) when the layout reports one above zero; when it
  // returns -1, the size hint's height is used instead.
  frame->resize(312, frame->heightForWidth(312) > 0 ? frame->heightForWidth(312)
                                                     : frame->sizeHint().height());
  return frame;
}

class MainPageRenderTest : public ::testing::TestWithParam<Vendor> {};

TEST_P(MainPageRenderTest, EveryCaseInBothAppearances) {
  // CST-8 is the POSIX form of UTC+8, so the fixed instant 04:00Z is drawn as 12:00 local time on
  // 14 March.
  ScopedTimeZone zone("CST-8");
  PanelTime time("2025-03-14T04:00:00Z");
  const Vendor vendor = GetParam();
  {
    for (Scenario scenario : {Scenario::full, Scenario::errors, Scenario::notConfigured,
                              Scenario::exhausted, Scenario::expired, Scenario::longFigures}) {
      for (bool dark : {true, false}) {
        auto page = framedPage(vendor, scenario, dark, time.now());
        // For example, main-<vendor>-not-configured-dark: six scenarios in two appearances give
        // twelve PNGs per vendor.
        const QString file = QStringLiteral("main-%1-%2-%3")
                                 .arg(qs(rawValue(vendor)), QString::fromLatin1(name(scenario)),
                                      dark ? QStringLiteral("dark") : QStringLiteral("light"));
        const QString path = renderToPng(page.get(), file);
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
        // No figure is cut apart from its unit, however long.
        EXPECT_EQ(cutFigures(page.get()), std::vector<std::string>{}) << file.toStdString();
      }
    }
  }
}

// One instance per vendor, named by the vendor's raw string, so the gtest names match the file
// names.
INSTANTIATE_TEST_SUITE_P(Vendors, MainPageRenderTest,
                         ::testing::ValuesIn(allCases<Vendor>()),
                         [](const ::testing::TestParamInfo<Vendor>& param) { return rawString(param.param); });

}  // namespace
}  // namespace meterly::test
