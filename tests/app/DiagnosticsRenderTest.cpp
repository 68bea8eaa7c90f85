// Draws the diagnostics page of every vendor in both appearances, with a healthy, a degraded and
// an unavailable report and every state of the live probe card, into PNG files under the build
// folder (test-output/panel/diag-*.png), so a person can look at them.
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "DiagnosisFixtures.h"
#include "core/diagnosis/DiagnosisText.h"
#include "PanelTestSupport.h"
#include "app/views/diagnostics/CheckItemRow.h"
#include "app/views/diagnostics/DiagnosticsView.h"
#include "app/views/kit/Surface.h"
#include "support/EndpointsOverride.h"
#include "support/ScopedTimeZone.h"

namespace meterly::test {
namespace {

// The page in the panel's frame: 312 wide with a 12 px inset on the panel's background.
std::unique_ptr<QWidget> framedPage(const DiagnosticsInput& input) {
  auto frame = std::make_unique<Surface>(SurfaceLook{input.theme.panelBg(), Qt::transparent, 0, 0});
  auto* layout = new QVBoxLayout(frame.get());
  layout->setContentsMargins(12, 12, 12, 12);
  auto* view = new DiagnosticsView;
  view->setInput(input);
  layout->addWidget(view);
  // The height the panel gives it: wrapped texts measured at the panel's width.
  frame->setFixedWidth(312);
  relayout(frame.get());
  frame->setFixedHeight(frame->heightForWidth(312));
  return frame;
}

QString fileName(Vendor vendor, const QString& what, bool dark) {
  return QStringLiteral("diag-%1-%2-%3")
      .arg(qs(rawValue(vendor)), what, dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

class DiagnosticsRenderTest : public ::testing::TestWithParam<Vendor> {
 protected:
  ScopedTimeZone zone{"CST-8"};
  EndpointsOverride endpoints{{"appSite", "https://meterly.example"}};
  PanelTime time{"2026-03-14T04:00:00Z"};
};

TEST_P(DiagnosticsRenderTest, EveryReportAndProbeStateInBothAppearances) {
  const Vendor vendor = GetParam();
  for (bool dark : {true, false}) {
    Theme theme;
    theme.isDark = dark;

    // Loading.
    auto loading = framedPage({vendor, std::nullopt, true, std::nullopt, false, theme});
    EXPECT_FALSE(QImage(renderToPng(loading.get(), fileName(vendor, "loading", dark))).isNull());

    // Each report, with the probe not yet run, and while a re-run and a probe run.
    for (ReportQuality quality :
         {ReportQuality::healthy, ReportQuality::degraded, ReportQuality::unavailable}) {
      const DiagnosticReport report = diagnosisReport(vendor, quality, time.now());
      auto page = framedPage({vendor, report, false, std::nullopt, false, theme});
      EXPECT_FALSE(QImage(renderToPng(page.get(), fileName(vendor, name(quality), dark))).isNull());
    }
    const DiagnosticReport report = diagnosisReport(vendor, ReportQuality::healthy, time.now());
    auto busy = framedPage({vendor, report, true, std::nullopt, true, theme});
    EXPECT_FALSE(QImage(renderToPng(busy.get(), fileName(vendor, "running", dark))).isNull());

    // Each probe result under a degraded report, and a new probe over a failed one.
    const DiagnosticReport degraded = diagnosisReport(vendor, ReportQuality::degraded, time.now());
    for (ProbeOutcome outcome :
         {ProbeOutcome::passed, ProbeOutcome::slow, ProbeOutcome::suspiciousFastFail,
          ProbeOutcome::failed, ProbeOutcome::notInstalled, ProbeOutcome::error}) {
      const LiveProbeResult probe = probeResult(vendor, outcome, time.now());
      auto page = framedPage({vendor, degraded, false, probe, false, theme});
      const QString what = QStringLiteral("probe-") + QString::fromLatin1(name(outcome));
      EXPECT_FALSE(QImage(renderToPng(page.get(), fileName(vendor, what, dark))).isNull());
    }
    const LiveProbeResult failed = probeResult(vendor, ProbeOutcome::failed, time.now());
    auto rerun = framedPage({vendor, degraded, false, failed, true, theme});
    EXPECT_FALSE(QImage(renderToPng(rerun.get(), fileName(vendor, "probe-rerun", dark))).isNull());
  }
}

TEST_P(DiagnosticsRenderTest, LongTitlesAndValuesAreShownWhole) {
  const Vendor vendor = GetParam();
  DiagnosticReport report = diagnosisReport(vendor, ReportQuality::degraded, time.now());
  const auto add = [&](DiagnosticCategory category, DiagnosticSeverity severity, std::string title, std::string value) {
    DiagnosticCheckItem item;
    item.id = "long-" + std::to_string(report.items.size());
    item.category = category;
    item.title = DiagnosisText::piece(title);
    item.severity = severity;
    item.evidence = DiagnosticEvidence::confirmed;
    item.value = DiagnosisText::piece(value);
    item.summary = "最近 24 小时的会话与 7 天基线相比。";
    report.items.push_back(std::move(item));
  };
  add(DiagnosticCategory::session, DiagnosticSeverity::warning, "上下文腐烂度（Context Rot）", "186.0K / 200.0K");
  add(DiagnosticCategory::session, DiagnosticSeverity::pass, "当前模型", "claude-opus-4-5-20251101");
  add(DiagnosticCategory::config, DiagnosticSeverity::danger, "近 7 天会话平均上下文长度与缓存命中率的变化幅度检查",
      "下降 12%");
  add(DiagnosticCategory::network, DiagnosticSeverity::info, "出口 IP 延迟", "JP · 1,234ms");
  for (bool dark : {true, false}) {
    Theme theme;
    theme.isDark = dark;
    auto page = framedPage({vendor, report, false, std::nullopt, false, theme});
    EXPECT_FALSE(QImage(renderToPng(page.get(), fileName(vendor, "long-texts", dark))).isNull());
    EXPECT_EQ(cutFigures(page.get()), std::vector<std::string>{});
    // A check's title wraps and its value keeps its width, on a line of its own when it must.
    for (CheckItemRow* row : findShown<CheckItemRow>(page.get())) {
      for (const char* part : {"title", "value"}) {
        const TextLabel* label = find<TextLabel>(row, part);
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->isCut()) << label->text().toStdString() << " → " << label->shownText().toStdString();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Vendors, DiagnosticsRenderTest,
                         ::testing::ValuesIn(allCases<Vendor>()),
                         [](const ::testing::TestParamInfo<Vendor>& param) {
                           return rawString(param.param);
                         });

}  // namespace
}  // namespace meterly::test
