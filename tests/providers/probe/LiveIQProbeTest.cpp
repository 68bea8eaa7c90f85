#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/probe/ProbeGrading.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ProcessTable.h"
#include "providers/probe/LiveIQProbe.h"
#include "support/FakeProbeTool.h"
#include "support/FixedClock.h"
#include "support/Processes.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

namespace fs = std::filesystem;
using test::FakeProbeReply;
using test::FakeProbeTool;

const Date kNow = test::utc("2025-03-14T12:00:00Z");

// p=7, q=3: the answer is 27.
IQChallenge fixedChallenge() {
  return LiveIQProbe::generateChallenge({.a = 7, .b = 3, .mul = 2, .modA = 5, .pairIndex = 0});
}

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  return names;
}

// The fake tools live in the temporary home's ~/.local/bin, which is searched first; the
// environment is ours with a PATH of system folders only.
class LiveIQProbeTest : public testing::Test {
 protected:
  test::TempHome home{{.runtimeDir = true}};
  test::FakeExecutable bin{test::FakeExecutable::InFolder{home.path(".local/bin")}};
  std::string workRoot = home.root() + "/work";

  void SetUp() override { fs::create_directories(workRoot); }

  LiveIQProbe::RunOptions options(double timeout = 20) const {
    LiveIQProbe::RunOptions o;
    o.home = home.home();
    o.environment = Shell::childEnvironment();
    (*o.environment)["PATH"] = "/usr/bin:/bin";
    o.workRoot = workRoot;
    o.timeout = timeout;
    return o;
  }

  LiveProbeResult probe(Vendor vendor, const LiveIQProbe::RunOptions& o) {
    return LiveIQProbe::execute(vendor, fixedChallenge(), kNow, o);
  }
  LiveProbeResult probe(Vendor vendor) { return probe(vendor, options()); }

  // With `open` first on PATH, neither planted tool is run, nor does the tool found elsewhere
  // get that folder on its PATH.
  void checkPlantedToolsAreLeftAlone(const test::FakeExecutable& open, const FakeProbeTool& planted,
                                     const FakeProbeTool& plantedAgy);
};

TEST_F(LiveIQProbeTest, EachToolGetsItsArgumentsEnvironmentAndAFreshPrivateFolder) {
  struct Case {
    Vendor vendor;
    std::vector<std::string> arguments;  // the prompt stands in as "PROMPT"
  };
  const Case cases[] = {
      {Vendor::gpt,
       {"exec", "--skip-git-repo-check", "--sandbox", "read-only", "--json", "PROMPT"}},
      {Vendor::claude,
       {"-p", "PROMPT", "--output-format", "json", "--max-turns", "1", "--tools", ""}},
      {Vendor::antigravity,
       {"-p", "PROMPT", "--output-format", "json", "--disable-slash-commands", "--print-timeout",
        "35s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rawString(c.vendor));
    FakeProbeTool tool(bin, c.vendor, {.model = "model-x", .outputTokens = 12});
    LiveIQProbe::RunOptions o = options();
    (*o.environment)["ANTHROPIC_ADMIN_KEY"] = "sk-ant-admin-ours";
    (*o.environment)["GA4_API_SECRET"] = "ours-too";
    (*o.environment)["OPENAI_API_KEY"] = "the-tools-own";
    (*o.environment)["PATH"] = "/usr/bin:relative/bin:/bin";
    const IQChallenge challenge = LiveIQProbe::generateChallenge();  // whatever is drawn
    const LiveProbeResult result = LiveIQProbe::execute(c.vendor, challenge, kNow, o);

    ASSERT_TRUE(tool.ran());
    std::vector<std::string> expected = c.arguments;
    for (std::string& argument : expected) {
      if (argument == "PROMPT") argument = challenge.prompt;
    }
    EXPECT_EQ(tool.arguments(), expected);

    const std::string folder = tool.workingDirectory();
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(workRoot));
    EXPECT_TRUE(fs::path(folder).filename().string().starts_with("meterly-probe-")) << folder;
    EXPECT_EQ(tool.workingDirectoryMode(), "700");
    // Commands that would open a login page do nothing but fail.
    std::map<std::string, FakeProbeTool::Link> openers;
    for (const char* name :
         {"open", "xdg-open", "gio", "sensible-browser", "x-www-browser", "www-browser"}) {
      openers[name] = {"/usr/bin/false", folder + "/" + name};
    }
    EXPECT_EQ(tool.links(), openers);
    EXPECT_EQ(tool.workingDirectoryEntries().size(), openers.size());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(entriesOf(workRoot).empty());

    const auto env = tool.environment();
    EXPECT_EQ(env.at("PATH"),
              folder + ":" + bin.dir() + ":/usr/local/bin:/usr/bin:/bin:/usr/bin:/bin");
    EXPECT_EQ(env.at("BROWSER"), "/usr/bin/false");
    EXPECT_EQ(env.at("AGY_CLI_DISABLE_AUTO_UPDATE"), "true");
    EXPECT_EQ(env.at("OPENAI_API_KEY"), "the-tools-own");
    EXPECT_EQ(env.at("HOME"), home.home());
    EXPECT_FALSE(env.contains("ANTHROPIC_ADMIN_KEY"));
    EXPECT_FALSE(env.contains("GA4_API_SECRET"));

    EXPECT_EQ(result.status, LiveProbeStatus::passed) << result.detail;
    EXPECT_EQ(result.vendor, c.vendor);
    EXPECT_EQ(result.cliName, LiveIQProbe::cliName(c.vendor));
    EXPECT_EQ(result.expectedAnswer, challenge.expectedAnswer);
    EXPECT_EQ(result.actualAnswer, challenge.expectedAnswer);
    EXPECT_TRUE(result.strictFormat);
    EXPECT_EQ(result.reportedModel, "model-x");
    EXPECT_EQ(result.outputTokens, 12);
    EXPECT_EQ(result.testedAt, kNow);
  }
}

TEST_F(LiveIQProbeTest, RepliesAreGraded) {
  struct Case {
    const char* name;
    Vendor vendor;
    FakeProbeReply reply;
    LiveProbeStatus status;
    std::string detail;
  };
  const Case cases[] = {
      {"correct",
       Vendor::claude,
       {.thinkingTokens = 10, .durationSeconds = 8.1236},
       LiveProbeStatus::passed,
       "动态随机 4 步推理一次算对（27），耗时 8.1s。"},
      {"slow",
       Vendor::antigravity,
       {.thinkingTokens = 900, .durationSeconds = 31},
       LiveProbeStatus::slow,
       "一次算对（27），但耗时 31.0s · 思考 900 tok，网络或服务端负载偏高。"},
      {"wrong and fast",
       Vendor::antigravity,
       {.answer = FakeProbeReply::Answer::wrong,
        .model = "gemini-flash",
        .thinkingTokens = 0,
        .durationSeconds = 1.2},
       LiveProbeStatus::suspiciousFastFail,
       "期望 27，实答 28；且仅用 1.2s · 思考 0 tok · 返回模型 "
       "`gemini-flash`，呈现典型“跳过思考急答”特征。"},
      {"wrong",
       Vendor::claude,
       {.answer = FakeProbeReply::Answer::wrong, .durationSeconds = 9},
       LiveProbeStatus::failed,
       "期望 27，实答 28（耗时 9.0s）。"},
      {"no number",
       Vendor::claude,
       {.answer = FakeProbeReply::Answer::none, .durationSeconds = 6},
       LiveProbeStatus::failed,
       "期望 27，未输出有效数字（原文：Sorry, I cannot work that out.）（耗时 6.0s）。"},
      {"non-zero exit with an answer is graded",
       Vendor::claude,
       {.durationSeconds = 3, .stderrText = "warning: config", .exitStatus = 2},
       LiveProbeStatus::passed,
       "动态随机 4 步推理一次算对（27），耗时 3.0s。"},
      // A duration no one could mean is unknown: the run is timed on the wall clock instead.
      {"an absurd duration (claude)",
       Vendor::claude,
       {.durationSeconds = 1e305},
       LiveProbeStatus::passed,
       ""},
      {"an absurd duration (agy)",
       Vendor::antigravity,
       {.durationSeconds = 1e308},
       LiveProbeStatus::passed,
       ""},
      {"output around the events",
       Vendor::gpt,
       {.rawStdout =
            "Reading prompt from "
            "stdin...\n{\"item\":{\"type\":\"agent_message\",\"text\":\"ANSWER={answer}\"}}\n"
            "{\"usage\":{\"output_tokens\":null,\"reasoning_output_tokens\":null}}\ndone\n"},
       LiveProbeStatus::passed,
       ""},
  };
  for (const Case& c : cases) {
    FakeProbeTool tool(bin, c.vendor, c.reply);
    const LiveProbeResult result = probe(c.vendor);
    EXPECT_EQ(result.status, c.status) << c.name << ": " << result.detail;
    if (!c.detail.empty()) {
      EXPECT_EQ(result.detail, c.detail) << c.name;
    }
    EXPECT_EQ(result.detail.find("922337203685"), std::string::npos)
        << c.name << ": " << result.detail;
  }
}

TEST_F(LiveIQProbeTest, CodexIsTimedOnTheWallClockAndNullCountsStayAbsent) {
  FakeProbeTool tool(
      bin, Vendor::gpt,
      {.rawStdout = "{\"item\":{\"type\":\"agent_message\",\"text\":\"ANSWER={wrong}\"}}\n"
                    "{\"usage\":{\"output_tokens\":null,\"reasoning_output_tokens\":null}}",
       .sleepSeconds = 2.6});
  const LiveProbeResult result = probe(Vendor::gpt);
  EXPECT_EQ(result.status, LiveProbeStatus::failed) << result.detail;
  EXPECT_GE(result.elapsedMs, 2600);
  EXPECT_EQ(result.outputTokens, std::nullopt);
  EXPECT_EQ(result.thinkingTokens, std::nullopt);
}

TEST_F(LiveIQProbeTest, AToolPastTheLimitIsStoppedAndReportedAsAFailure) {
  // The tool wants 30 s and then marks that it got to its end: stopped at the limit, it never
  // does, and the probe has not waited for it.
  const std::string finished = home.root() + "/tool-finished";
  FakeProbeTool tool(bin, Vendor::gpt, {.before = "sleep 30 && : > '" + finished + "'"});
  const LiveProbeResult result = probe(Vendor::gpt, options(0.5));
  EXPECT_FALSE(fs::exists(finished));
  EXPECT_EQ(result.status, LiveProbeStatus::error);
  EXPECT_EQ(result.headline, "试金石调用失败");
  EXPECT_EQ(result.detail, "codex 超时（0.5 秒内未完成，已停止）。");
  EXPECT_GE(result.elapsedMs, 500);
  EXPECT_FALSE(fs::exists(tool.workingDirectory()));

  // What it wrote on standard error before it was stopped follows, masked.
  FakeProbeTool waiting(bin, Vendor::claude,
                        {.sleepSeconds = 30,
                         .before = "echo 'waiting for login, key sk-ant-api03-SECRETSECRET1' >&2"});
  // (A limit long enough for the tool to get to its message.)
  EXPECT_EQ(probe(Vendor::claude, options(2)).detail,
            "claude 超时（2 秒内未完成，已停止）。waiting for login, key sk-***");
}

TEST_F(LiveIQProbeTest, NonZeroExitWithoutAnAnswerIsAnError) {
  struct Case {
    const char* name;
    FakeProbeReply reply;
    std::string detail;
  };
  const Case cases[] = {
      {"error output",
       {.rawStdout = "",
        .stderrText = "\nError: not logged in. Run `claude /login`.\n",
        .exitStatus = 1},
       "Error: not logged in. Run `claude /login`."},
      {"nothing at all",
       {.rawStdout = "", .exitStatus = 3},
       "claude 退出码 3（可能未登录、网络超时或额度耗尽）。"},
      {"ended by a signal of its own, not at the limit",
       {.rawStdout = "", .before = "kill -TERM $$"},
       "claude 退出码 15（可能未登录、网络超时或额度耗尽）。"},
      {"only blanks on standard output",
       {.rawStdout = " \n\t", .exitStatus = 1},
       "claude 退出码 1（可能未登录、网络超时或额度耗尽）。"},
      {"secrets in the error output",
       {.rawStdout = "",
        .stderrText =
            "401 invalid x-api-key: sk-ant-api03-SECRETSECRET1 (Authorization: Bearer tok_SECRET2)",
        .exitStatus = 1},
       "401 invalid x-api-key: *** (Authorization: Bearer ***)"},
  };
  for (const Case& c : cases) {
    FakeProbeTool tool(bin, Vendor::claude, c.reply);
    const LiveProbeResult result = probe(Vendor::claude);
    EXPECT_EQ(result.status, LiveProbeStatus::error) << c.name;
    EXPECT_EQ(result.headline, "试金石调用失败") << c.name;
    EXPECT_EQ(result.detail, c.detail) << c.name;
    EXPECT_EQ(result.advice, "请先在终端确认 `claude` 已正常登录且网络通畅后再试。") << c.name;
    EXPECT_EQ(result.actualAnswer, std::nullopt) << c.name;
    EXPECT_EQ(result.exportBlock().find("SECRET"), std::string::npos) << c.name;
  }
}

TEST_F(LiveIQProbeTest, NoToolInstalledCreatesNothing) {
  for (Vendor vendor : allCases<Vendor>()) {
    const std::string cli(LiveIQProbe::cliName(vendor));
    if (Files::isExecutableFile("/usr/local/bin/" + cli))
      GTEST_SKIP() << "this machine has /usr/local/bin/" << cli;
    LiveIQProbe::RunOptions o = options();
    (*o.environment)["PATH"] = home.root() + "/nothing-here";
    const LiveProbeResult result = probe(vendor, o);
    EXPECT_EQ(result.status, LiveProbeStatus::notInstalled);
    EXPECT_EQ(result.headline, "未检测到 " + cli + " CLI");
    EXPECT_TRUE(entriesOf(workRoot).empty());
  }
}

TEST_F(LiveIQProbeTest, AToolThatCannotStartIsALaunchFailure) {
  bin.script("codex", "");  // a shebang line only: runs and prints nothing
  test::writeWholeFile(bin.dir() + "/claude", "not a program\n", 0755);  // no "#!": not started
  const LiveProbeResult result = probe(Vendor::claude);
  EXPECT_EQ(result.status, LiveProbeStatus::error);
  EXPECT_EQ(result.detail, "无法启动 claude 进程。");
  EXPECT_TRUE(entriesOf(workRoot).empty());

  // A working folder that cannot be made: the tool is not run at all.
  FakeProbeTool tool(bin, Vendor::gpt);
  LiveIQProbe::RunOptions o = options();
  o.workRoot = home.root() + "/missing/folder";
  EXPECT_EQ(probe(Vendor::gpt, o).detail, "无法启动 codex 进程。");
  EXPECT_FALSE(tool.ran());
}

TEST_F(LiveIQProbeTest, TheFolderIsRemovedWithoutFollowingLinks) {
  const std::string outside = home.writeFile("precious/keep.txt", "keep");
  FakeProbeTool tool(bin, Vendor::antigravity,
                     {.durationSeconds = 4,
                      .before = "mkdir -p sub/deeper && echo x > sub/deeper/f && ln -s " +
                                fs::path(outside).parent_path().string() + " link"});
  const LiveProbeResult result = probe(Vendor::antigravity);
  EXPECT_EQ(result.status, LiveProbeStatus::passed) << result.detail;
  EXPECT_FALSE(fs::exists(tool.workingDirectory()));
  EXPECT_EQ(home.readFile("precious/keep.txt"), "keep");
}

TEST_F(LiveIQProbeTest, AFolderTheToolLockedIsRemovedAllTheSame) {
  // A folder outside, locked, that a link inside points at: it keeps its mode and content.
  const std::string outside = home.writeFile("precious/keep.txt", "keep");
  const std::string outsideDir = fs::path(outside).parent_path().string();
  ASSERT_EQ(::chmod(outsideDir.c_str(), 0500), 0);
  const std::string files = "mkdir -p sub/deeper && echo x > sub/f && echo y > sub/deeper/g && ";
  struct Case {
    const char* name;
    std::string shell;
  };
  const Case cases[] = {
      {"its own folder read-only", files + "chmod 500 ."},
      {"a folder inside locked", files + "chmod 000 sub"},
      {"locked on every level", files + "chmod 000 sub/deeper && chmod 500 sub && chmod 000 ."},
      {"a link to a locked folder outside", "ln -s " + outsideDir + " out && chmod 500 ."},
  };
  // File permissions must bind our removal as they bind any user, also when this runs as root.
  const test::WithoutPermissionOverride asAnyUser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProbeTool tool(bin, Vendor::claude, {.durationSeconds = 4, .before = c.shell});
    const LiveProbeResult result = probe(Vendor::claude);
    EXPECT_EQ(result.status, LiveProbeStatus::passed) << result.detail;
    EXPECT_FALSE(fs::exists(tool.workingDirectory()));
    EXPECT_TRUE(entriesOf(workRoot).empty());
  }
  struct stat info {};
  ASSERT_EQ(::stat(outsideDir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0500u);
  ASSERT_EQ(::chmod(outsideDir.c_str(), 0700), 0);
  EXPECT_EQ(home.readFile("precious/keep.txt"), "keep");
}

TEST_F(LiveIQProbeTest, RunDrawsAChallengeAndUsesTheRuntimeFolder) {
  FakeProbeTool tool(bin, Vendor::claude, {.durationSeconds = 2});
  LiveIQProbe::RunOptions o = options();
  o.workRoot.clear();  // $XDG_RUNTIME_DIR of the temporary home
  for (int i = 0; i < 3; ++i) {
    const LiveProbeResult result = LiveIQProbe::run(Vendor::claude, kNow, o);
    EXPECT_EQ(result.status, LiveProbeStatus::passed)
        << result.challengeSummary << " " << result.detail;
    EXPECT_EQ(fs::path(tool.workingDirectory()).parent_path(), fs::path(home.runtimeDir()));
  }
  EXPECT_TRUE(entriesOf(home.runtimeDir()).empty());
}

TEST_F(LiveIQProbeTest, FoldersOthersCouldWriteAreNeitherSearchedNorPassedOn) {
  // Anyone may put a program into this folder on PATH.
  test::FakeExecutable open;
  FakeProbeTool planted(open, Vendor::gpt);
  FakeProbeTool plantedAgy(open, Vendor::antigravity);
  ASSERT_EQ(::chmod(open.dir().c_str(), 0777), 0);
  checkPlantedToolsAreLeftAlone(open, planted, plantedAgy);
  ASSERT_EQ(::chmod(open.dir().c_str(), 0700), 0);
}

TEST_F(LiveIQProbeTest, AToolAnotherUserPutIntoAStickyFolderIsNotRun) {
  // A folder like /tmp (world-writable, sticky): anyone may add a program of their own.
  test::FakeExecutable open;
  FakeProbeTool planted(open, Vendor::gpt);
  FakeProbeTool plantedAgy(open, Vendor::antigravity);
  for (const FakeProbeTool* tool : {&planted, &plantedAgy}) {
    if (::chown(tool->path().c_str(), 65534, 65534) != 0) {
      GTEST_SKIP() << "cannot give a file to another user here";
    }
  }
  ASSERT_EQ(::chmod(open.dir().c_str(), 01777), 0);
  checkPlantedToolsAreLeftAlone(open, planted, plantedAgy);
  ASSERT_EQ(::chmod(open.dir().c_str(), 0700), 0);
}

void LiveIQProbeTest::checkPlantedToolsAreLeftAlone(const test::FakeExecutable& open,
                                                    const FakeProbeTool& planted,
                                                    const FakeProbeTool& plantedAgy) {
  LiveIQProbe::RunOptions o = options();
  (*o.environment)["PATH"] = open.dir() + ":/usr/bin:/bin";
  for (Vendor vendor : {Vendor::gpt, Vendor::antigravity}) {
    const std::string cli(LiveIQProbe::cliName(vendor));
    if (Files::isExecutableFile("/usr/local/bin/" + cli))
      GTEST_SKIP() << "this machine has /usr/local/bin/" << cli;
    EXPECT_EQ(probe(vendor, o).status, LiveProbeStatus::notInstalled) << cli;
  }
  EXPECT_FALSE(planted.ran());
  EXPECT_FALSE(plantedAgy.ran());

  // The tool found elsewhere does not get that folder on its PATH either.
  FakeProbeTool codex(bin, Vendor::gpt);
  EXPECT_EQ(probe(Vendor::gpt, o).status, LiveProbeStatus::passed);
  ASSERT_TRUE(codex.ran());
  const std::string folder = codex.workingDirectory();
  EXPECT_EQ(codex.environment().at("PATH"),
            folder + ":" + bin.dir() + ":/usr/local/bin:/usr/bin:/bin:/usr/bin:/bin");
  EXPECT_FALSE(planted.ran());
}

// Set for the child test below, which a test of this file runs in a process of its own.
constexpr const char* kProbeChild = "METERLY_TEST_PROBE_CHILD";

// A process that runs a live probe (its tool waits for minutes) in the work root the parent test
// names, until it is killed.
TEST(LiveIQProbeChild, RunsAProbeUntilKilled) {
  const char* workRoot = std::getenv(kProbeChild);
  if (workRoot == nullptr) GTEST_SKIP() << "runs in the process its parent test starts";
  LiveIQProbe::RunOptions o;
  o.home = Paths::home();
  o.environment = Shell::childEnvironment();
  (*o.environment)["PATH"] = "/usr/bin:/bin";
  o.workRoot = workRoot;
  o.timeout = 600;
  LiveIQProbe::execute(Vendor::claude, fixedChallenge(), kNow, o);
  ADD_FAILURE() << "the probe ended";
}

std::string thisTestProgram() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).string();
}

// The app is killed (kill -9, a crash) while its probe's tool runs: the tool goes with it, and
// the folder it could not remove goes at the next start.
TEST_F(LiveIQProbeTest, AToolEndsWithTheProcessThatStartedItAndItsFolderGoesAtTheNextStart) {
  const std::string pid = home.root() + "/tool-pid";
  FakeProbeTool claude(bin, Vendor::claude,
                       {.sleepSeconds = 300,
                        .before = "printf '%s' $$ > " + pid + ".tmp && mv " + pid + ".tmp " + pid});
  Shell::Environment env = Shell::childEnvironment();
  env[kProbeChild] = workRoot;
  test::BackgroundProcess app(thisTestProgram(),
                              {"--gtest_filter=LiveIQProbeChild.RunsAProbeUntilKilled"}, env);
  ASSERT_GT(app.pid(), 0);
  const auto written = test::awaitFile(pid, std::chrono::seconds(60));
  ASSERT_TRUE(written) << "the tool did not start";
  const pid_t tool = std::stoi(*written);
  const std::vector<std::string> left = entriesOf(workRoot);
  ASSERT_EQ(left.size(), 1u);

  ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
  ASSERT_TRUE(app.waitStatus(std::chrono::seconds(30)));
  // It would sleep for minutes: a generous wait still tells ended from left running.
  EXPECT_TRUE(test::endsWithin(tool, std::chrono::seconds(60)));
  EXPECT_EQ(entriesOf(workRoot), left);  // no one was left to remove it

  // The next probe's start removes it, and runs in a folder of its own.
  FakeProbeTool codex(bin, Vendor::gpt);
  EXPECT_EQ(probe(Vendor::gpt).status, LiveProbeStatus::passed);
  EXPECT_TRUE(entriesOf(workRoot).empty()) << entriesOf(workRoot).front();
  ::kill(-tool, SIGKILL);  // what the tool left running in its group
}

// Which folders a start removes: only folders of ours, named by WorkFolder after a process that
// is gone.
TEST_F(LiveIQProbeTest, AStartRemovesOnlyTheFoldersOfProcessesThatAreGone) {
  const auto ourStart = ProcFsProcessTable().startTime(::getpid());
  ASSERT_TRUE(ourStart);
  const std::string us = std::to_string(::getpid()) + "-";
  // A process that has ended, and so no longer runs under its id.
  test::BackgroundProcess ended("/bin/true", {}, {});
  ASSERT_TRUE(ended.waitStatus(std::chrono::seconds(30)));
  const std::string gone = std::to_string(ended.pid()) + "-1-";
  const std::string outside = home.root() + "/outside";
  fs::create_directories(outside + "/keep");
  struct Case {
    std::string name;
    enum { folder, link, othersFolder } kind;
    bool removed;
  };
  const Case cases[] = {
      {"meterly-probe-" + gone + "a1B2c3", Case::folder, true},
      {"meterly-probe-" + us + std::to_string(*ourStart + 1) + "-a1B2c3", Case::folder, true},
      {"meterly-probe-" + us + std::to_string(*ourStart) + "-a1B2c3", Case::folder, false},
      {"meterly-probe-" + gone + "link01", Case::link, false},
      {"meterly-probe-" + gone + "other1", Case::othersFolder, false},
      {"meterly-probe-a1B2c3", Case::folder, false},               // made before folders had owners
      {"meterly-probe-" + gone + "a1B2c3d", Case::folder, false},  // not a name WorkFolder makes
      {"meterly-agy-" + gone + "a1B2c3", Case::folder, false},     // another prefix
  };
  for (const Case& c : cases) {
    const std::string path = workRoot + "/" + c.name;
    if (c.kind == Case::link) {
      fs::create_directory_symlink(outside, path);
    } else {
      fs::create_directories(path + "/inside");
      if (c.kind == Case::othersFolder && ::chown(path.c_str(), 65534, 65534) != 0) {
        fs::remove_all(path);
        std::cout << "skipped (cannot give a folder away here): " << c.name << "\n";
        continue;
      }
    }
  }
  LiveIQProbe::removeAbandonedFolders(workRoot);
  for (const Case& c : cases) {
    const std::string path = workRoot + "/" + c.name;
    if (c.kind == Case::othersFolder && !fs::exists(path)) continue;
    EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(outside + "/keep"));
}

TEST(LiveIQProbeSearchTest, FoldersInOrder) {
  test::TempHome home;
  for (const char* version : {"v8.9.0", "v14.0.0", "v20.11.1", "v9.10.0"}) {
    fs::create_directories(home.path(std::string(".nvm/versions/node/") + version + "/bin"));
  }
  const std::string h = home.home();
  const std::string nvm = h + "/.nvm/versions/node/";
  EXPECT_EQ(LiveIQProbe::searchFolders(
                h, "/usr/local/bin::/opt/tools:rel/bin:/opt/tools:" + h + "/.bun/bin:/sbin"),
            (std::vector<std::string>{h + "/.local/bin", "/usr/local/bin", h + "/.npm-global/bin",
                                      h + "/.bun/bin", h + "/.volta/bin", nvm + "v20.11.1/bin",
                                      nvm + "v14.0.0/bin", nvm + "v9.10.0/bin", nvm + "v8.9.0/bin",
                                      "/opt/tools", "/sbin"}));
  // Without an absolute home only the system folder and PATH count.
  EXPECT_EQ(LiveIQProbe::searchFolders("", "/opt/tools"),
            (std::vector<std::string>{"/usr/local/bin", "/opt/tools"}));
  EXPECT_EQ(LiveIQProbe::searchFolders("relative", ""),
            (std::vector<std::string>{"/usr/local/bin"}));
}

TEST(LiveIQProbeSearchTest, FindsTheFirstExecutableFile) {
  test::TempHome home;
  const std::string h = home.home();
  const std::string pathDir = home.root() + "/on-path";
  const auto tool = [&](const std::string& file, mode_t mode = 0755) {
    return home.writeFile(file, "#!/bin/sh\n", mode);
  };
  const Shell::Environment env{{"PATH", "relative:" + pathDir}};

  EXPECT_EQ(LiveIQProbe::findCLI(Vendor::gpt, env, h), std::nullopt);
  const std::string onPath = tool(pathDir + "/codex");
  EXPECT_EQ(LiveIQProbe::findCLI(Vendor::gpt, env, h), onPath);
  const std::string older = tool(".nvm/versions/node/v8.9.0/bin/codex");
  EXPECT_EQ(LiveIQProbe::findCLI(Vendor::gpt, env, h), older);
  const std::string newer = tool(".nvm/versions/node/v14.0.0/bin/codex");
  EXPECT_EQ(LiveIQProbe::findCLI(Vendor::gpt, env, h), newer);
  tool(".local/bin/codex", 0644);                       // not executable
  fs::create_directories(home.path(".bun/bin/codex"));  // a folder
  EXPECT_EQ(LiveIQProbe::findCLI(Vendor::gpt, env, h), newer);
  const std::string local = tool(".local/bin/codex");
  EXPECT_EQ(LiveIQProbe::findCLI(Vendor::gpt, env, h), local);

  // agy: where the Antigravity source finds it.
  const std::string agy = tool(pathDir + "/agy");
  EXPECT_EQ(LiveIQProbe::findCLI(Vendor::antigravity, env, h), agy);
}

}  // namespace
}  // namespace meterly
