#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "ChildTest.h"
#include "GuiProcess.h"
#include "TestDisplay.h"
#include "app/MeterlyApp.h"
#include "app/QtTestApp.h"
#include "app/TrackedLinks.h"
#include "app/UsageStore.h"
#include "core/util/Interruption.h"
#include "support/FakeExecutable.h"
#include "support/FakeProbeTool.h"
#include "support/MeterlyProcess.h"
#include "support/Processes.h"
#include "support/TempHome.h"

namespace meterly::test {
namespace {

using namespace std::chrono_literals;

// The mask of signals named `field` ("SigBlk", "SigCgt") in a /proc status text.
std::optional<std::uint64_t> signalSet(const std::string& status, const std::string& field) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  }
  return std::nullopt;
}

constexpr std::uint64_t bit(int sig) { return std::uint64_t{1} << (sig - 1); }
constexpr std::uint64_t terminationBits = bit(SIGINT) | bit(SIGTERM) | bit(SIGHUP);

std::string readText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The app as main() makes it (on X, where the toolkit opens web pages), which then starts the
// live probe from the panel and opens a web page; it runs until a signal ends it.
TEST(TrayAppSignalsChild, RunsTheLiveProbeUntilASignalEndsIt) {
  if (!inChildTest()) GTEST_SKIP() << childOnly;
  Interruption::watchTerminationSignals();
  MeterlyApp app;
  app.store().runLiveProbe(Vendor::gpt);
  EXPECT_TRUE(openWebPage("http://127.0.0.1:9/"));
  spinUntil([] { return false; }, 120000);
  ADD_FAILURE() << "no signal came";
}

// Logout sends SIGTERM: the live probe's tool and what it left running go with the app, and its
// work folder is removed. The browser the app started has no termination signal blocked.
TEST(TrayAppSignalsTest, SigtermEndsTheLiveProbesGroupAndRemovesItsFolder) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << "Xvfb is not installed or does not start";
  TempHome home{TempHome::Options{.runtimeDir = true}};
  ASSERT_TRUE(std::filesystem::create_directories(home.runtimeDir()) || std::filesystem::is_directory(home.runtimeDir()));
  const std::string pids = home.root() + "/pids";
  const std::string mask = home.root() + "/browser-status";
  FakeExecutable bin(FakeExecutable::InFolder{home.path(".local/bin")});
  // The tool leaves a job of its own running and waits; both write down their process ids.
  FakeProbeTool codex(bin, Vendor::gpt,
                      {.sleepSeconds = 300,
                       .before = "sleep 300 &\nprintf '%s %s' $$ $! > " + pids + ".tmp && mv " + pids +
                                 ".tmp " + pids});
  FakeExecutable opener;
  opener.script("xdg-open", "cat /proc/$$/status > " + mask + ".tmp && mv " + mask + ".tmp " + mask + "\n");

  BackgroundProcess app(
      thisTestProgram(), childTestArguments("TrayAppSignalsChild.RunsTheLiveProbeUntilASignalEndsIt"),
      childTestEnvironment({{"METERLY_ENDPOINTS", home.writeFile("endpoints.json", unreachableEndpoints())},
                            {"PATH", opener.dir() + ":" + std::getenv("PATH")},
                            {"QT_QPA_PLATFORM", "xcb"},
                            {"DISPLAY", display.name().toStdString()},
                            {"WAYLAND_DISPLAY", ""},
                            {"BROWSER", ""},
                            {"DEFAULT_BROWSER", ""}}));
  ASSERT_GT(app.pid(), 0);
  const auto written = awaitFile(pids, 60s);
  ASSERT_TRUE(written) << "the tool did not start";
  pid_t tool = 0, job = 0;
  std::istringstream(*written) >> tool >> job;
  ASSERT_GT(tool, 0);
  ASSERT_GT(job, 0);
  const auto browser = awaitFile(mask, 60s);
  ASSERT_TRUE(browser) << "no browser was started";
  EXPECT_EQ(signalSet(*browser, "SigBlk").value_or(~0ull) & terminationBits, 0u) << *browser;

  ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
  const auto status = app.waitStatus(30s);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  // Both would sleep for minutes: a generous wait still tells ended from left running.
  EXPECT_TRUE(endsWithin(tool, 60s));
  EXPECT_TRUE(endsWithin(job, 60s));
  EXPECT_FALSE(std::filesystem::exists(codex.workingDirectory()));
  EXPECT_TRUE(std::filesystem::is_empty(home.runtimeDir()));
  ::kill(-tool, SIGKILL);  // the tool leads its group, the job is in it
  ::kill(job, SIGKILL);
}

// The tray program itself catches the termination signals from its start, and its main thread,
// which starts the programs the toolkit runs, blocks none of them.
TEST(TrayAppSignalsTest, TheTrayProgramCatchesTerminationSignalsWithoutBlockingThem) {
  TempHome home;
  GuiProcess gui(home);
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(gui.saidOnStderr(QStringLiteral("the panel is a window until a tray appears"), 30000))
      << gui.errors().toStdString();
  const std::string status = readText("/proc/" + std::to_string(gui.pid()) + "/status");
  EXPECT_EQ(signalSet(status, "SigCgt").value_or(0) & terminationBits, terminationBits) << status;
  EXPECT_EQ(signalSet(status, "SigBlk").value_or(~0ull) & terminationBits, 0u) << status;
}

}  // namespace
}  // namespace meterly::test
