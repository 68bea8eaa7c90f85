// The diagnostics page over a store: when it starts a diagnosis, its buttons, the copy, results
// that come after the page is gone; and the panel around it: the header's button, spinner and
// dot, the refresh button and the vendor tabs on this page.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>

#include "DiagnosisFixtures.h"
#include "PanelFixtures.h"
#include "PanelTestSupport.h"
#include "StoreFixture.h"
#include "app/MenuContentView.h"
#include "app/PanelWindow.h"
#include "app/platform/DesktopColorScheme.h"
#include "app/views/PanelHeader.h"
#include "app/views/VendorTabs.h"
#include "app/views/diagnostics/CheckItemRow.h"
#include "app/views/diagnostics/DiagnosisHeroCard.h"
#include "app/views/diagnostics/DiagnosticsView.h"
#include "app/views/diagnostics/LiveProbeCard.h"
#include "app/views/kit/HoverButton.h"
#include "core/diagnosis/LocalToolConfig.h"
#include "support/EndpointsOverride.h"
#include "support/ScopedTimeZone.h"

namespace meterly::test {
namespace {

class DiagnosticsPageTest : public StoreFixture {
 protected:
  void SetUp() override {
    DesktopColorScheme::shared().overrideDark(true);
    makeStore();
  }
  void TearDown() override { DesktopColorScheme::shared().overrideDark(std::nullopt); }

  std::unique_ptr<DiagnosticsPage> makePage(Vendor vendor) {
    auto page = std::make_unique<DiagnosticsPage>(store.get());
    page->setInput(input(vendor));
    return page;
  }

  static PageInput input(Vendor vendor) {
    PageInput made;
    made.activeVendor = vendor;
    made.vendor = vendor;
    return made;
  }

  // Each diagnosis reports the degraded fixture of its vendor.
  void degradedDiagnoses() {
    diagnosisOutcome = [](const DiagnosisCall& call) {
      DegradationDiagnostics::DiagnosisRunResult result;
      result.report = diagnosisReport(call.vendor, ReportQuality::degraded, call.now);
      return result;
    };
  }

  ScopedTimeZone zone{"CST-8"};
  EndpointsOverride endpoints{{"appSite", "https://meterly.example"}};
  PanelTime time{"2026-03-14T12:00:00Z"};
  LinkSpy spy;
};

TEST_F(DiagnosticsPageTest, ComingOnScreenStartsOneDiagnosisOnlyWithoutReportOrRun) {
  auto page = makePage(Vendor::claude);
  EXPECT_TRUE(jobs.empty());  // made, not yet shown
  page->enter();
  EXPECT_TRUE(store->diagnosingVendors().contains(Vendor::claude));
  EXPECT_EQ(pendingLabels(), "radar:claude ");
  page->setInput(input(Vendor::claude));  // the store's change comes back as an input
  EXPECT_NE(find(page->view(), "loadingCard"), nullptr);
  EXPECT_EQ(textOf(page->view()->loadingCard(), "title"),
            QStringLiteral("正在为 Claude 做全面降智体检…"));

  page->enter();  // a run is in flight: nothing more
  EXPECT_EQ(pendingLabels(), "radar:claude ");
  runAll();
  page->setInput(input(Vendor::claude));
  EXPECT_EQ(find(page->view(), "loadingCard"), nullptr);
  EXPECT_NE(find(page->view(), "heroCard"), nullptr);

  clock.advance(86400);
  page->enter();  // a stored report is shown however old it is
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(diagnosisCalls.size(), 1u);
}

TEST_F(DiagnosticsPageTest, ReRunFetchesTheRadarAgainAndTheProbeButtonProbes) {
  store->runDiagnostics(Vendor::gpt, false);
  runAll();
  ASSERT_TRUE(store->radars().contains(Vendor::gpt));
  auto page = makePage(Vendor::gpt);
  DiagnosisHeroCard* hero = page->view()->heroCard();

  hero->rerunButton()->click();
  EXPECT_EQ(pendingLabels(), "radar:gpt ");
  page->setInput(input(Vendor::gpt));
  EXPECT_FALSE(hero->rerunButton()->isEnabled());
  EXPECT_NE(find(page->view(), "heroCard"), nullptr);  // the old report stays meanwhile
  runAll();
  page->setInput(input(Vendor::gpt));
  EXPECT_TRUE(hero->rerunButton()->isEnabled());
  EXPECT_EQ(diagnosisCalls.size(), 2u);

  LiveProbeCard* probe = page->view()->probeCard();
  cannedProbes[Vendor::gpt] = probeResult(Vendor::gpt, ProbeOutcome::slow, clock.now);
  probe->button()->click();
  EXPECT_EQ(pendingLabels(), "probe:gpt ");
  page->setInput(input(Vendor::gpt));
  EXPECT_EQ(LiveProbeCard::state(probe->input()), LiveProbeCard::State::running);
  runAll();
  page->setInput(input(Vendor::gpt));
  EXPECT_EQ(LiveProbeCard::state(probe->input()), LiveProbeCard::State::result);
  EXPECT_EQ(probe->input().result->status, LiveProbeStatus::slow);
}

TEST_F(DiagnosticsPageTest, CopyGivesTheReportWithTheLatestFinishedProbe) {
  degradedDiagnoses();
  cannedProbes[Vendor::antigravity] =
      probeResult(Vendor::antigravity, ProbeOutcome::suspiciousFastFail, clock.now);
  store->runDiagnostics(Vendor::antigravity, false);
  store->runLiveProbe(Vendor::antigravity);
  runAll();
  store->runLiveProbe(Vendor::antigravity);  // a new probe runs: the finished one is copied
  auto page = makePage(Vendor::antigravity);
  page->view()->heroCard()->copyButton()->click();
  const std::string expected = store->diagnostics()
                                   .at(Vendor::antigravity)
                                   .exportText(store->liveProbes().at(Vendor::antigravity));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
  EXPECT_NE(expected.find("Meterly AI 降智排查单 · Antigravity"), std::string::npos);
  EXPECT_NE(expected.find("【防傻试金石（手动主动探针）】"), std::string::npos);
}

TEST_F(DiagnosticsPageTest, AResultAfterThePageIsGoneOnlyReachesTheStore) {
  auto page = makePage(Vendor::gpt);
  page->enter();
  run("radar:gpt");
  store->runLiveProbe(Vendor::gpt);
  page.reset();
  runAll();
  EXPECT_TRUE(store->diagnostics().contains(Vendor::gpt));
  EXPECT_TRUE(store->liveProbes().contains(Vendor::gpt));

  // A copy feedback that outlives nothing: its clock goes with the card.
  auto again = makePage(Vendor::gpt);
  again->view()->heroCard()->copyButton()->click();
  again.reset();
  deliverPosted();
}

TEST_F(DiagnosticsPageTest, AnotherVendorOnScreenIsANewPage) {
  degradedDiagnoses();
  store->runDiagnostics(Vendor::gpt, false);
  runAll();
  auto page = makePage(Vendor::gpt);
  page->show();
  deliverPosted();
  EXPECT_TRUE(jobs.empty());
  page->view()->heroCard()->copyButton()->click();
  EXPECT_TRUE(page->view()->heroCard()->isCopied());

  // Claude has no report: its loading card, and its diagnosis starts.
  page->setInput(input(Vendor::claude));
  EXPECT_EQ(pendingLabels(), "radar:claude ");
  EXPECT_NE(find(page->view(), "loadingCard"), nullptr);
  // Back to gpt while claude's run goes on: gpt's report, without the old copy feedback.
  page->setInput(input(Vendor::gpt));
  EXPECT_FALSE(page->view()->heroCard()->isCopied());
  EXPECT_NE(find(page->view(), "heroCard"), nullptr);
  runAll();
  EXPECT_TRUE(store->diagnostics().contains(Vendor::claude));
  EXPECT_EQ(page->view()->input().vendor, Vendor::gpt);
}

class DiagnosticsPanelTest : public DiagnosticsPageTest {
 protected:
  std::unique_ptr<MenuContentView> makePanel() {
    return std::make_unique<MenuContentView>(store.get(), settings.get());
  }
  static DiagnosticsView* pageView(MenuContentView& panel) {
    return static_cast<DiagnosticsPage*>(panel.pageView(PanelPage::diagnostics))->view();
  }
};

TEST_F(DiagnosticsPanelTest, HeaderButtonOpensThePageAndRunsOnlyWithoutAReport) {
  cannedSnapshots[ProviderKind::codex] = fullCodex(clock.now);
  store->refresh();
  runAll();
  const std::size_t radarsBefore = fetchedRadars.size();
  auto panel = makePanel();

  panel->header()->diagnosticsButton()->click();
  deliverPosted();
  EXPECT_EQ(panel->page(), PanelPage::diagnostics);
  // The page itself, not the placeholder of a page that is not there yet.
  EXPECT_FALSE(showsText(panel->pageContent(), QStringLiteral("此页面暂未开放。")));
  EXPECT_TRUE(showsText(panel->pageContent(), QStringLiteral("正在为 GPT 做全面降智体检…")));
  EXPECT_EQ(pendingLabels(), "diagnosis:gpt ");  // the refresh's radar is used
  EXPECT_NE(find(pageView(*panel), "loadingCard"), nullptr);
  // On the page: active, no spinner, no dot; the refresh button is busy.
  EXPECT_TRUE(panel->header()->diagnosticsButton()->isActive());
  EXPECT_FALSE(panel->header()->diagnosticsButton()->isSpinning());
  EXPECT_TRUE(panel->header()->refreshButton()->isSpinning());
  EXPECT_FALSE(panel->header()->refreshButton()->isEnabled());

  // Back on the main page while it runs: the diagnostics button spins.
  panel->header()->diagnosticsButton()->click();
  deliverPosted();
  EXPECT_EQ(panel->page(), PanelPage::main);
  EXPECT_TRUE(panel->header()->diagnosticsButton()->isSpinning());
  runAll();
  EXPECT_FALSE(panel->header()->diagnosticsButton()->isSpinning());
  ASSERT_EQ(diagnosisCalls.size(), 1u);
  EXPECT_EQ(diagnosisCalls[0].snapshot->kind, ProviderKind::codex);

  // With a report the page opens on it without a new run.
  panel->header()->diagnosticsButton()->click();
  deliverPosted();
  EXPECT_TRUE(jobs.empty());
  EXPECT_NE(find(pageView(*panel), "heroCard"), nullptr);

  // Its refresh button runs again and fetches the radar again.
  panel->header()->refreshButton()->click();
  EXPECT_EQ(pendingLabels(), "radar:gpt ");
  runAll();
  EXPECT_EQ(fetchedRadars.size(), radarsBefore + 1);
  EXPECT_EQ(diagnosisCalls.size(), 2u);
}

TEST_F(DiagnosticsPanelTest, AHugeNameFromALocalFileKeepsThePageWithinTheWindow) {
  // A config.toml naming a model of 300,000 characters, read as a diagnosis reads it; the run's
  // other sources have nothing to say.
  const std::string huge = "gpt-5-" + std::string(300000, 'x');
  const LocalCodexConfig codex =
      DegradationDiagnostics::parseCodexConfig("model = \"" + huge + "\"\n", true, {});
  diagnosisOutcome = [codex](const DiagnosisCall& call) {
    DegradationDiagnostics::DiagnosisGatherers g;
    g.codexConfig = [codex] { return codex; };
    g.claudeConfig = [] { return LocalClaudeConfig{}; };
    g.network = [](Vendor) { return NetworkProbeResult{}; };
    g.session = [](Vendor, Date) { return std::optional<SessionDiagnosticsSummary>(); };
    g.googleStatus = [](std::string*) { return std::optional<OfficialServiceStatus>(); };
    g.benchmark = [](Vendor, std::string*) { return std::vector<GlobalBenchmarkModel>(); };
    g.clock = [now = call.now] { return now; };
    return DegradationDiagnostics::run(call.vendor, std::nullopt, std::nullopt, {}, std::nullopt,
                                       call.now, g);
  };
  auto* content = new MenuContentView(store.get(), settings.get());
  PanelWindow window(content, PanelWindow::Mode::window);
  window.present();
  deliverPosted();
  const int width = window.width();
  content->header()->diagnosticsButton()->click();
  runAll();
  deliverPosted();
  finishPageFades(content);
  relayout(content);
  ASSERT_NE(find(pageView(*content), "heroCard"), nullptr);

  // The model item shows the name's start, cut.
  const auto rows = findShown<CheckItemRow>(content->pageContent());
  const auto model = std::find_if(rows.begin(), rows.end(), [](const CheckItemRow* row) {
    return row->item().id == "cfg.model";
  });
  ASSERT_NE(model, rows.end());
  EXPECT_TRUE((*model)->item().value.view().starts_with("gpt-5-xxxx"));
  EXPECT_LE((*model)->item().summary.size(), 4 * ShownText::maxCharacters);

  // The window keeps the panel's width, and every row of the page stays inside it.
  EXPECT_LE(content->minimumSizeHint().width(), MenuContentView::panelWidth);
  EXPECT_EQ(window.width(), width);
  QWidget* viewport = content->pageArea()->viewport();
  EXPECT_EQ(content->pageContent()->width(), viewport->width());
  for (const CheckItemRow* row : rows) {
    const QRect place(row->mapTo(viewport, QPoint(0, 0)), row->size());
    EXPECT_LE(place.right(), viewport->rect().right()) << row->item().id;
  }
}

TEST_F(DiagnosticsPanelTest, TheHeaderDotFollowsTheFoldedSeverity) {
  using S = DiagnosticSeverity;
  struct Case {
    S item;
    std::optional<LiveProbeStatus> probe;
    std::optional<QColor> dot;
  };
  const Theme t = [] {
    Theme made;
    made.isDark = true;
    return made;
  }();
  const Case cases[] = {
      {S::pass, std::nullopt, std::nullopt},
      {S::info, std::nullopt, std::nullopt},
      {S::warning, std::nullopt, t.warning()},
      {S::danger, std::nullopt, t.danger()},
      {S::pass, LiveProbeStatus::notInstalled, std::nullopt},
      {S::pass, LiveProbeStatus::slow, t.warning()},
      {S::warning, LiveProbeStatus::suspiciousFastFail, t.danger()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << int(c.item) << " " << (c.probe ? rawString(*c.probe) : ""));
    diagnosisOutcome = [&](const DiagnosisCall& call) {
      DegradationDiagnostics::DiagnosisRunResult result;
      result.report.vendor = call.vendor;
      DiagnosticCheckItem made;
      made.id = "svc.status";
      made.severity = c.item;
      result.report.items = {made};
      return result;
    };
    store.reset();
    jobs.clear();
    makeStore();
    auto panel = makePanel();
    store->runDiagnostics(Vendor::gpt, false);
    if (c.probe) {
      cannedProbes[Vendor::gpt].status = *c.probe;
      store->runLiveProbe(Vendor::gpt);
    }
    runAll();
    EXPECT_EQ(panel->header()->diagnosticsButton()->dot(), c.dot);
    // Never on the diagnostics page itself.
    panel->setPage(PanelPage::diagnostics);
    EXPECT_FALSE(panel->header()->diagnosticsButton()->dot());
  }
}

TEST_F(DiagnosticsPanelTest, AVendorTabOnThisPageRunsOnlyForAVendorWithoutReport) {
  cannedSnapshots[ProviderKind::codex] = fullCodex(clock.now);
  cannedSnapshots[ProviderKind::claude] = fullClaude(clock.now);
  store->refresh();
  runAll();
  store->runDiagnostics(Vendor::claude, false);
  runAll();
  const std::size_t calls = diagnosisCalls.size();
  auto panel = makePanel();
  panel->show();  // a tab is clicked on a panel on screen
  panel->setPage(PanelPage::diagnostics);
  runAll();  // gpt's
  EXPECT_EQ(diagnosisCalls.size(), calls + 1);

  panel->selectVendor(Vendor::claude);  // has a report
  deliverPosted();
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(pageView(*panel)->input().vendor, Vendor::claude);
  EXPECT_NE(find(pageView(*panel), "heroCard"), nullptr);

  panel->selectVendor(Vendor::antigravity);  // has none
  deliverPosted();
  EXPECT_EQ(pendingLabels(), "diagnosis:antigravity ");  // with the refresh's radar
  EXPECT_NE(find(pageView(*panel), "loadingCard"), nullptr);
  runAll();
  EXPECT_EQ(diagnosisCalls.size(), calls + 2);
}

}  // namespace
}  // namespace meterly::test
