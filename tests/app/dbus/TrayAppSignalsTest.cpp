#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ChildTest.h"
#include "GuiProcess.h"
#include "TestDisplay.h"
#include "app/AlertNotifier.h"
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
// Signals 32 and 33 belong to the C library, which sets them up in every program itself (and its
// posix_spawn leaves them ignored in the child); every other signal is the program's.
constexpr std::uint64_t programsBits = ~(bit(32) | bit(33));

// A script body that writes its own /proc status to `file` as the program found it at its start:
// read and written by the shell's builtins before any command runs, since the shell blocks every
// signal for a moment around each command it starts (a `cat` of the shell's status may see that).
std::string recordsItsSignals(const std::string& file) {
  return "status=\nwhile IFS= read -r line; do status=\"$status$line\n\"; done < /proc/$$/status\n"
         "printf '%s' \"$status\" > " + file + ".tmp\nmv " + file + ".tmp " + file + "\n";
}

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
  opener.script("xdg-open", recordsItsSignals(mask));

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

// Set for the child test below when it plays a program started under `nohup`.
constexpr const char* underNohupVariable = "METERLY_TEST_UNDER_NOHUP";

// The app as main() makes it, on X, having been left a signal ignored by whoever started it (a
// job started in the background ignores SIGQUIT; under `nohup`, SIGHUP is ignored from the
// start). Each program is started from a thread that blocks the termination signals: the browser
// opener from the UI thread, the desktop's notification settings and a program run as the live
// probe runs its tool from other threads.
TEST(TrayAppSignalsChild, StartsProgramsFromThreadsThatBlockTerminationSignals) {
  if (!inChildTest()) GTEST_SKIP() << childOnly;
  if (std::getenv(underNohupVariable) != nullptr) {
    ASSERT_NE(::signal(SIGHUP, SIG_IGN), SIG_ERR);
  }
  Interruption::watchTerminationSignals();
  ASSERT_NE(::signal(SIGQUIT, SIG_IGN), SIG_ERR);
  sigset_t termination;
  sigemptyset(&termination);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&termination, sig);
  const auto blocking = [&termination](const std::function<void()>& start) {
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &termination, &before), 0);
    start();
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
  };
  blocking([] { EXPECT_TRUE(openWebPage("http://127.0.0.1:9/")); });
  AlertNotifier notifier;
  ASSERT_TRUE(notifier.canOpenSystemNotificationSettings());
  std::thread([&] { blocking([&notifier] { notifier.openSystemNotificationSettings(); }); }).join();
  std::thread([&] {
    blocking([] {
      const char* recorder = std::getenv("METERLY_TEST_RECORDER");
      ASSERT_NE(recorder, nullptr);
      const auto run = Shell::run(recorder, {}, 60);
      ASSERT_TRUE(run && run->status == 0);
    });
  }).join();
}

// Whatever thread starts a program and whatever this process blocks there or ignores, the
// program starts with no signal blocked and none ignored, so it can be ended as usual; only a
// hang-up that the user had ignored on purpose (`nohup`) stays ignored in it, as in the app.
TEST(TrayAppSignalsTest, ProgramsStartWithNoSignalBlockedOrIgnored) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << "Xvfb is not installed or does not start";
  for (const bool underNohup : {false, true}) {
    SCOPED_TRACE(underNohup ? "under nohup" : "as usual");
    TempHome home;
    FakeExecutable bin;
    struct Program {
      const char* name;
      std::string status;  // where it writes its /proc status
    };
    const Program programs[] = {
        {"xdg-open", home.root() + "/browser-status"},
        {"xfce4-notifyd-config", home.root() + "/settings-status"},
        {"recorder", home.root() + "/run-status"},
    };
    for (const Program& program : programs) {
      bin.script(program.name, recordsItsSignals(program.status));
    }

    const Shell::Result run =
        runChildTest("TrayAppSignalsChild.StartsProgramsFromThreadsThatBlockTerminationSignals",
                     {{"PATH", bin.dir() + ":" + std::getenv("PATH")},
                      {"QT_QPA_PLATFORM", "xcb"},
                      {"DISPLAY", display.name().toStdString()},
                      {"WAYLAND_DISPLAY", ""},
                      {"BROWSER", ""},
                      {"DEFAULT_BROWSER", ""},
                      {"XDG_CURRENT_DESKTOP", "XFCE"},
                      {"METERLY_TEST_RECORDER", bin.dir() + "/recorder"},
                      {underNohupVariable, underNohup ? "1" : ""}});
    ASSERT_TRUE(childPassed(run)) << run.stdoutText << run.stderrText;
    const std::uint64_t ignored = underNohup ? bit(SIGHUP) : 0;
    for (const Program& program : programs) {
      // The programs run detached: they may write after the app has ended.
      const auto status = awaitFile(program.status, 60s);
      ASSERT_TRUE(status) << program.name << " was not started";
      EXPECT_EQ(signalSet(*status, "SigBlk").value_or(~0ull), 0u) << program.name << "\n"
                                                                  << *status;
      EXPECT_EQ(signalSet(*status, "SigIgn").value_or(~0ull) & programsBits, ignored)
          << program.name << "\n"
          << *status;
    }
  }
}

// Some session managers and service wrappers start programs with the termination signals
// blocked, and `nohup` starts them with SIGHUP ignored. The tray program takes the termination
// signals all the same, so logout (SIGTERM) ends it; a hang-up ignored on purpose stays ignored.
TEST(TrayAppSignalsTest, StartedWithTerminationSignalsBlockedItStillEndsBySigterm) {
  // One home for both starts, made before the bus library's thread runs (TestEnvironment.h).
  TempHome home;
  const std::string endpoints = home.writeFile("endpoints.json", unreachableEndpoints());
  for (const bool underNohup : {false, true}) {
    SCOPED_TRACE(underNohup ? "under nohup" : "as started");
    Shell::Environment env = Shell::childEnvironment();
    env["METERLY_ENDPOINTS"] = endpoints;
    env["QT_QPA_PLATFORM"] = "offscreen";
    std::string program = METERLY_GUI_BINARY;
    std::vector<std::string> arguments;
    if (underNohup) {
      arguments = {program};
      program = "/usr/bin/nohup";
    }
    BackgroundProcess gui(program, arguments, env, {SIGINT, SIGTERM, SIGHUP});
    ASSERT_GT(gui.pid(), 0);
    // Looked at until its handlers are in and its main thread takes the signals it handles (a
    // thread blocks every signal for a moment whenever it starts a thread: see below).
    const std::uint64_t handled = underNohup ? bit(SIGINT) | bit(SIGTERM) : terminationBits;
    std::string status;
    const bool taken = spinUntil(
        [&] {
          status = readText("/proc/" + std::to_string(gui.pid()) + "/status");
          return (signalSet(status, "SigCgt").value_or(0) & handled) == handled &&
                 (signalSet(status, "SigBlk").value_or(~0ull) & handled) == 0;
        },
        30000);
    EXPECT_TRUE(taken) << status;
    EXPECT_EQ((signalSet(status, "SigIgn").value_or(0) & bit(SIGHUP)) != 0, underNohup) << status;
    EXPECT_EQ((signalSet(status, "SigCgt").value_or(0) & bit(SIGHUP)) != 0, !underNohup) << status;

    ASSERT_EQ(::kill(gui.pid(), SIGTERM), 0);
    const auto ended = gui.waitStatus(30s);
    ASSERT_TRUE(ended) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGTERM) << *ended;
    // The next start must not find this one's bus name still there.
    spinUntil([] { return !busNameOwned(QStringLiteral("io.meterly.Meterly")); }, 30000);
  }
}

// The tray program itself catches the termination signals from its start, and its main thread,
// which starts the programs the toolkit runs, blocks none of them. A thread blocks every signal
// for a moment whenever it starts a thread or a program, so one look at the mask may catch that
// moment: the mask is looked at until it shows them unblocked, which a thread that keeps them
// blocked never does.
TEST(TrayAppSignalsTest, TheTrayProgramCatchesTerminationSignalsWithoutBlockingThem) {
  TempHome home;
  GuiProcess gui(home);
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(gui.saidOnStderr(QStringLiteral("the panel is a window until a tray appears"), 30000))
      << gui.errors().toStdString();
  std::string status;
  bool unblocked = false;
  spinUntil([&] {
    if (!unblocked) status = readText("/proc/" + std::to_string(gui.pid()) + "/status");
    unblocked = (signalSet(status, "SigBlk").value_or(~0ull) & terminationBits) == 0;
    return unblocked;
  }, 30000);
  EXPECT_TRUE(unblocked) << status;
  EXPECT_EQ(signalSet(status, "SigCgt").value_or(0) & terminationBits, terminationBits) << status;
}

}  // namespace
}  // namespace meterly::test
